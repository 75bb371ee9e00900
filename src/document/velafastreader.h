// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFASTREADER_H
#define VELAFASTREADER_H

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

#include "document/velaxml.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"

class QByteArray;

/**
 * One pass over the bytes of a calendar file in the shape Orvia writes, into
 * entries, accounts and header values, without a DOM. It knows only that
 * shape and gives up on anything else, leaving the file to VelaXml.
 */
class VelaFastReader
{
public:
    /// One child of the calendar element, as VelaDoc applies it.
    struct Part {
        enum Kind { Header, Account, Right, Entry } kind = Header;
        /// Header: the children of meta or of a reply's action as tag name and text, in order.
        QList<QPair<QString, QString>> header;
        std::unique_ptr<VelaAccount> account;
        std::unique_ptr<VelaEntry> entry;
        /// Right: the user and the access level of a right element.
        quint32 rightId = 0;
        int right = 0;
    };

    /**
     * Reads the parts of a calendar file or of a server reply, in file order,
     * leaving out accounts and entries that VelaXml::readAccount() / readEntry() would drop.
     * False, with *parts emptied, whenever the bytes are not in the shape
     * known here (well-formed or not); never reads outside bytes.
     *
     * A large file is cut into pieces between entries, read at once on the
     * global thread pool and the calling thread: one piece per core, none
     * smaller than half a megabyte. pieces gives their number instead (1:
     * one pass); the result is the same either way.
     */
    static bool read(const QByteArray &bytes, std::vector<Part> *parts, const VelaXmlLimits &limits = VelaXmlLimits(), int pieces = 0);

    /// A server request in the shape clients send: one action, then entries.
    struct Request {
        /// The action's type attribute.
        QString type;
        /// The children of action as tag name and text, in order.
        QList<QPair<QString, QString>> values;
        /// The entries VelaXml::readEntry() would make of the entry elements, in order.
        std::vector<std::unique_ptr<VelaEntry>> entries;
        /// The text of the first child of action with that tag (empty for an empty one); a null string when there is none.
        QString value(const char *tag) const;
    };

    /**
     * Reads a request: the declaration, a calendar element holding first an
     * action with a type attribute and only leaf children, then only entry
     * elements. False, with *request emptied, whenever the bytes are not in
     * that shape or could be more than limits allow a DOM of them
     * (VelaXml::parse() then judges them).
     */
    static bool readRequest(const QByteArray &bytes, Request *request, const VelaXmlLimits &limits = VelaXmlLimits());
};

#endif
