// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYSUMMARY_H
#define VELAENTRYSUMMARY_H

#include <QDialog>

class QFormLayout;
class VelaDoc;
class VelaEntry;

/**
 * A read-only view of one entry, shown where an entry may not be edited now
 * (somebody else's entry, or while another entry dialog is open): title,
 * times, the recurrence rule in words, description, attendees and options.
 */
class VelaEntrySummary : public QDialog
{
    Q_OBJECT
public:
    VelaEntrySummary(const VelaDoc *doc, const VelaEntry *entry, QWidget *parent);

    /// The text of the row with that label, or a null string when there is no such row.
    QString rowText(const QString &label) const;

private:
    void addRow(const QString &label, const QString &text);

    QFormLayout *m_form;
};

#endif
