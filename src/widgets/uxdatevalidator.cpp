// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdatevalidator.h"

#include "widgets/uxdateformat.h"

// Accepts text that UxDateFormat can read; otherwise the toolkit's verdict stands, except that
// Invalid is softened to Intermediate.
QValidator::State UxDateValidator::validate(QString &text, int &pos) const
{
    if (UxDateFormat::fromString(text).isValid())
        return Acceptable;
    const State state = KDateValidator::validate(text, pos);
    return state == Invalid ? Intermediate : state;
}
