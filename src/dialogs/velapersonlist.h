// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPERSONLIST_H
#define VELAPERSONLIST_H

#include <QIcon>
#include <QList>
#include <QTreeWidget>

#include "model/velaaccount.h"

class QDropEvent;
class QMimeData;
class VelaDoc;
class VelaPersonListItem;

/**
 * A list of persons and resources that takes part in drag and drop of
 * accounts ("application/velaaccount"). By its mode it accepts any account
 * (0, the source list), persons (1), resources (2) or nothing (3, a plain
 * name list); it refuses duplicates and accounts that already sit in one of
 * its sister lists.
 */
class VelaPersonList : public QTreeWidget
{
    Q_OBJECT
public:
    static const char *const mimeType;

    VelaPersonList(QWidget *parent, int mode, bool dragAndDrop);
    ~VelaPersonList() override;

    /// Deletes every row.
    void clearItems();
    /// Records a row (created with this list) as the last of getAccounts().
    void addItem(VelaPersonListItem *item);
    /// Deletes the row and, in the attendee and resource modes, its account.
    void removeItem(VelaPersonListItem *item);
    int count() const
    {
        return m_items.size();
    }
    const QList<VelaPersonListItem *> &getItems() const
    {
        return m_items;
    }
    /// The selected row, or null.
    VelaPersonListItem *getSelectedItem() const;

    /// Equality of accounts: id, name and e-mail.
    bool containsAccount(const VelaAccount *account) const;
    /// False when a sister list already holds the account.
    bool checkBuddies(const VelaAccount *account) const;
    /// Whether the mode takes this kind of account.
    bool checkType(const VelaAccount *account) const;

    /// The rows' accounts in the order they were added (not copies).
    VelaAccountList getAccounts() const;

    void setAcceptDuplicates(bool accept)
    {
        m_acceptDuplicates = accept;
    }
    bool getAcceptDuplicates() const
    {
        return m_acceptDuplicates;
    }
    void addBuddy(VelaPersonList *buddy);
    int getMode() const
    {
        return m_mode;
    }

    /// The calendar whose owner shows as accepted in the rows; may be null.
    void setDocument(VelaDoc *doc)
    {
        m_doc = doc;
    }
    VelaDoc *getDocument() const
    {
        return m_doc;
    }

    /// The program's picture of that name ("person", "yes", ...); null for an empty name.
    static QIcon picture(const QString &name);

    /// Whether a drag with this data and action would be taken.
    bool acceptDrag(const QMimeData *data, Qt::DropAction action) const;
    bool acceptDrag(QDropEvent *event) const;

    /// Drag data holding a copy of the selected row's account, or null without a selection.
    QMimeData *dragObject() const;
    /// What the source does once its drag ended with the given action: a move takes the row away.
    void finishDrag(VelaPersonListItem *dragged, Qt::DropAction performed);

Q_SIGNALS:
    void listChanged();

public Q_SLOTS:
    void slotDropped(QDropEvent *event, QTreeWidgetItem *after);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    /// In the order rows were added; the view owns them.
    QList<VelaPersonListItem *> m_items;
    bool m_acceptDuplicates = false;
    int m_mode;
    /// Sister lists; not owned.
    QList<VelaPersonList *> m_buddies;
    VelaDoc *m_doc = nullptr;
};

#endif
