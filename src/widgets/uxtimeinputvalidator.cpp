// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxtimeinputvalidator.h"

#include <QLocale>
#include <QTime>

// Checks text by parsing it with the default locale's short time format. Both validate() overloads
// end in time(), which trims the text first; the cursor position plays no part, and fixup() leaves
// the input unchanged.
UxTimeInputValidator::UxTimeInputValidator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State UxTimeInputValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    QTime t;
    return time(input, t);
}

QValidator::State UxTimeInputValidator::validate(QString &input) const
{
    int pos = -1;
    return validate(input, pos);
}

void UxTimeInputValidator::fixup(QString &input) const
{
    Q_UNUSED(input);
}

QValidator::State UxTimeInputValidator::time(const QString &text, QTime &time) const
{
    time = QLocale().toTime(text.trimmed(), QLocale::ShortFormat);
    return time.isValid() ? Acceptable : Intermediate;
}
