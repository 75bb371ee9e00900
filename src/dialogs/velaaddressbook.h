// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAADDRESSBOOK_H
#define VELAADDRESSBOOK_H

#include <KContacts/Addressee>

/**
 * The desktop's standard address book: the contacts folder under the generic
 * data location, one vCard file per contact, the same folder the desktop's
 * personal contacts use.
 */
class VelaAddressBook
{
public:
    /// The contacts folder (it may not exist yet).
    static QString folder();
    /// Every contact of every vCard file in the folder, in file name order; unreadable files are skipped.
    static KContacts::Addressee::List load();
    /// Whether a contact of the same name and preferred e-mail address is in the folder.
    static bool contains(const KContacts::Addressee &addressee);
    /**
     * Writes the contact as a new vCard file and returns whether it was
     * written. A uid that could not serve as a file name is replaced first,
     * and an existing file is never overwritten.
     */
    static bool insert(KContacts::Addressee &addressee);
};

#endif
