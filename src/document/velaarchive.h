// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAARCHIVE_H
#define VELAARCHIVE_H

#include <QDate>
#include <QDialog>
#include <QUrl>

class QDialogButtonBox;
class UxDateTimeWidget;
class UxFileEdit;

/// The archive dialog: the first day whose entries stay in the calendar, and the archive file.
class VelaArchive : public QDialog
{
    Q_OBJECT
public:
    /// Starts three months back on the first of the month, without a file (setURL()).
    explicit VelaArchive(QWidget *parent = nullptr, const char *name = nullptr);

    /// Entries that ended before this day are archived.
    QDate getDate() const;
    QUrl getURL() const;
    /// The archive file offered (the window's ArchiveFile preference).
    void setURL(const QUrl &url);

    /// The first day of the month three months before today.
    static QDate defaultDate(const QDate &today);
    /// Whether url, when given at all, cannot name a file: not valid, or a path that is not absolute.
    static bool isMalformed(const QUrl &url);

    UxDateTimeWidget *getDateInput() const
    {
        return m_date;
    }
    UxFileEdit *getFileEdit() const
    {
        return m_file;
    }
    QDialogButtonBox *getButtonBox() const
    {
        return m_buttons;
    }

public Q_SLOTS:
    /// Accepts unless the date or the file location is not usable; then it says so and stays open.
    void slotOk();

private:
    UxDateTimeWidget *m_date;
    UxFileEdit *m_file;
    QDialogButtonBox *m_buttons;
};

#endif
