// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXTIMEINPUTVALIDATOR_H
#define UXTIMEINPUTVALIDATOR_H

#include <QValidator>

class QTime;

/// Judges the text of a time input by the locale's time format: acceptable when it reads as a
/// time, otherwise not yet acceptable. It never refuses a keystroke.
class UxTimeInputValidator : public QValidator
{
    Q_OBJECT
public:
    explicit UxTimeInputValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    State validate(QString &input) const;
    void fixup(QString &input) const override;

    /// Reads text as a time of the locale into time; Acceptable on success, Intermediate otherwise.
    State time(const QString &text, QTime &time) const;
};

#endif
