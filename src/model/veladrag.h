// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADRAG_H
#define VELADRAG_H

#include <QByteArray>
#include <QMimeData>

class VelaDoc;
class VelaEntry;

/**
 * The clipboard and drag object carrying one entry: as an entry record
 * ("application/orvia-entry"), as vCalendar text ("text/x-vcalendar", also
 * offered as "text/plain") and as iCalendar text ("text/calendar"). All
 * forms are made once, on construction.
 */
class VelaDrag : public QMimeData
{
    Q_OBJECT
public:
    /// doc is the calendar of the entry, used for the attendee roles of the vCalendar text.
    VelaDrag(const VelaDoc *doc, const VelaEntry *entry, QObject *parent = nullptr);

    QStringList formats() const override;
    /// True for the four offered formats, compared without regard to case.
    bool hasFormat(const QString &mimetype) const override;

    /// Name of offered format i (0 to 3); null after the last.
    const char *format(int i) const;
    bool provides(const char *mimetype) const;
    /// The entry record for "application/orvia-entry", the iCalendar bytes for "text/calendar", the vCalendar bytes for any other format.
    QByteArray encodedData(const char *mimetype) const;

    /// True when decode() may find an entry in source.
    static bool canDecode(const QMimeData *source);
    /// The first entry source carries, owned by the caller, or null.
    static VelaEntry *decode(const QMimeData *source);

protected:
    QVariant retrieveData(const QString &mimetype, QVariant::Type type) const override;

private:
    QByteArray m_entryData;
    QByteArray m_vCalendarData;
    QByteArray m_iCalendarData;
};

#endif
