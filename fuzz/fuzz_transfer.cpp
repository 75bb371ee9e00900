// SPDX-License-Identifier: GPL-2.0-or-later
// An entry record from the clipboard or a drop. A record the program writes
// of what it read reads back to the same record.
#include <memory>

#include "fuzzsupport.h"
#include "model/velaentry.h"

namespace
{
const char Target[] = "transfer";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<VelaEntry> entry(VelaEntry::fromByteArray(FuzzSupport::bytes(data, size)));
    if (!entry)
        return 0;
    const QByteArray record = VelaEntry::asByteArray(*entry);
    std::unique_ptr<VelaEntry> again(VelaEntry::fromByteArray(record));
    FUZZ_CHECK(Target, again != nullptr, QStringLiteral("a record the program wrote does not read"));
    FUZZ_CHECK(Target, VelaEntry::asByteArray(*again) == record, QStringLiteral("a record read and written again changed"));
    return 0;
}
