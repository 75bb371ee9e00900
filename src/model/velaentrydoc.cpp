// SPDX-License-Identifier: GPL-2.0-or-later
// The calendar look-up of VelaEntry, kept out of velaentry.cpp so that code
// using only the records does not pull in the document.
#include "document/veladoc.h"
#include "model/velaentry.h"

VelaEntry *VelaEntry::getOriginalEntry(const VelaDoc *doc)
{
    if (!isInstance())
        return this;
    return doc ? doc->getEntry(parentId) : nullptr;
}
