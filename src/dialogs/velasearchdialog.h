// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASEARCHDIALOG_H
#define VELASEARCHDIALOG_H

#include <QDate>
#include <QDialog>
#include <QPointer>

#include "document/veladoc.h"
#include "document/velasearch.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

/**
 * Edit → Find: a field that finds, as the user types, the entries of the
 * calendar whose title, description or attendee names contain the text, in
 * a range of dates the user can widen, listed by date, time and title.
 * Choosing one asks the window to show it. Kept up to date while the
 * calendar changes.
 */
class VelaSearchDialog : public QDialog, public VelaDocView
{
    Q_OBJECT
public:
    /// Searches doc, which must outlive the dialog; the range starts a year around today.
    VelaSearchDialog(VelaDoc *doc, QWidget *parent = nullptr);
    ~VelaSearchDialog() override;

    QLineEdit *searchField() const
    {
        return m_text;
    }
    QDateEdit *fromEdit() const
    {
        return m_from;
    }
    QDateEdit *toEdit() const
    {
        return m_to;
    }
    QTreeWidget *results() const
    {
        return m_results;
    }

    /// The calendar changed: searched again, its entries read anew.
    void updateView() override;

Q_SIGNALS:
    /// The user chose the hit of the entry with that local id on that date.
    void entryChosen(quint32 localid, const QDate &date);

private:
    void search();
    void choose(QTreeWidgetItem *item);

    // The window deletes its calendar before its child windows.
    QPointer<VelaDoc> m_doc;
    VelaSearch m_search;
    QLineEdit *m_text;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QTreeWidget *m_results;
    QLabel *m_count;
};

#endif
