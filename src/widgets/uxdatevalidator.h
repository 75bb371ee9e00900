// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXDATEVALIDATOR_H
#define UXDATEVALIDATOR_H

#include <KDateValidator>

/// The toolkit's date validator, also content with the full-year text of UxDateFormat; it
/// refuses no keystroke, since a date is typed a character at a time.
class UxDateValidator : public KDateValidator
{
public:
    using KDateValidator::KDateValidator;

    State validate(QString &text, int &pos) const override;
};

#endif
