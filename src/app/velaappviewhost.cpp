// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaappviewhost.h"

#include <KActionCollection>

#include "app/velaapp.h"
#include "model/velawire.h"
#include "net/velarequest.h"

// Gives the calendar views their access to a VelaApp window. The constructor registers the object
// as the window's view host and the destructor withdraws it; forApp() returns the existing child
// or makes one. Plain calls go straight to the window, but fetching is asynchronous: fetchEntry()
// asks the server, its callback runs after the reply, and fetchedEntry() then finds the entry.
VelaAppViewHost::VelaAppViewHost(VelaApp *app)
    : QObject(app)
    , m_app(app)
{
    setObjectName(QStringLiteral("VelaAppViewHost"));
    VelaViewHost::setWindowHost(app, this);
}

VelaAppViewHost::~VelaAppViewHost()
{
    VelaViewHost::setWindowHost(m_app, nullptr);
}

VelaAppViewHost *VelaAppViewHost::forApp(VelaApp *app)
{
    if (auto *host = app->findChild<VelaAppViewHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new VelaAppViewHost(app);
}

VelaDoc *VelaAppViewHost::getDocument()
{
    return m_app->getDocument();
}

VelaSettings *VelaAppViewHost::getSettings()
{
    return m_app->getSettings();
}

bool VelaAppViewHost::getEditLock() const
{
    return m_app->getEditLock();
}

void VelaAppViewHost::setEditLock(bool lock)
{
    m_app->setEditLock(lock);
}

void VelaAppViewHost::setCutCopy(VelaEntry *entry, bool selected)
{
    m_app->setCutCopy(entry, selected);
}

void VelaAppViewHost::clipboardChanged()
{
    m_app->slotClipboardChanged();
}

void VelaAppViewHost::informChanges(VelaEntry *entry)
{
    m_app->informChanges(entry);
}

QAction *VelaAppViewHost::getAction(const QString &name)
{
    return m_app->actionCollection()->action(name);
}

void VelaAppViewHost::editEntry()
{
    m_app->slotEditEntry();
}

void VelaAppViewHost::showEntryDialog(VelaEntry *entry)
{
    m_app->showEntryDialog(entry, false);
}

void VelaAppViewHost::showEntryInfo(VelaEntry *entry)
{
    m_app->showEntryInfo(entry, 0, QString());
}

void VelaAppViewHost::showBusyEntry(VelaEntry *entry)
{
    // Mode -1 reaches the window unchanged: only mode 0 is replaced for entries the user does not
    // own.
    m_app->showEntryInfo(entry, -1, QString());
}

void VelaAppViewHost::fetchEntry(quint32 globalId, QObject *receiver, const std::function<void()> &done)
{
    // Asked twice before the reply, the entry is still shown once.
    QObject::disconnect(m_fetches.take(receiver));
    // entriesReceived names no entry, so done() has to look its own up with fetchedEntry(), which
    // may return null. With receiver as context, the connection ends if receiver is destroyed.
    m_fetches.insert(receiver, connect(m_app, &VelaApp::entriesReceived, receiver, [this, receiver, done]() {
                         // Removed before done() runs, so that the callback fires once and may
                         // itself start another fetch for the same receiver.
                         QObject::disconnect(m_fetches.take(receiver));
                         done();
                     }));
    m_app->netTask(VelaWire::GetEntries, VelaRequest::getEntriesData(globalId), false);
}

VelaEntry *VelaAppViewHost::fetchedEntry(quint32 globalId)
{
    // The latest copy: an entry fetched again may have changed since.
    const VelaEntryList *fetched = m_app->getRecEntries();
    // Replies are appended to this list, hence the search from its end.
    for (auto it = fetched->crbegin(); it != fetched->crend(); ++it) {
        if (*it && (*it)->globalid == globalId)
            return *it;
    }
    return nullptr;
}
