// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxfileedit.h"

#include "widgets/uxicon.h"

#include <KLineEdit>
#include <KLocalizedString>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

// Joins a line edit and a button into one file field whose location can come from typing, from
// setURL or from the file dialog. Typing sets m_edited, and getURL then reads the text as a local
// path; setURL stores the URL, shows it and clears the flag, so the stored URL counts again. The
// dialog starts at the current location and passes an accepted choice through setURL.
UxFileEdit::UxFileEdit(const QString &caption, Modes mode, QWidget *parent)
    : QWidget(parent)
    , m_edit(new KLineEdit(this))
    , m_button(new QPushButton(this))
    , m_caption(caption)
    , m_mode(mode)
{
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    layout->addWidget(m_edit);
    layout->addWidget(m_button);

    const QIcon icon = uxIcon(QStringLiteral("fileopen"));
    // Without an icon from uxIcon the dots keep the button from being blank.
    if (icon.isNull())
        m_button->setText(i18nc("@action:button choose a file", "..."));
    else
        m_button->setIcon(icon);
    m_button->setToolTip(i18n("Choose a file"));
    m_edit->setObjectName(QStringLiteral("fileEditText"));
    m_button->setObjectName(QStringLiteral("fileEditButton"));

    connect(m_edit, &QLineEdit::textChanged, this, &UxFileEdit::textChanged);
    connect(m_button, &QPushButton::clicked, this, &UxFileEdit::buttonClicked);
}

QUrl UxFileEdit::getURL() const
{
    if (m_edited)
        return QUrl::fromLocalFile(m_edit->text());
    return m_url;
}

void UxFileEdit::setURL(const QUrl &url)
{
    if (url.isEmpty())
        return;
    m_url = url;
    m_edit->setText(url.toDisplayString(QUrl::PreferLocalFile));
    // Must follow setText, whose textChanged signal sets m_edited; otherwise getURL would rebuild
    // the URL from the displayed text.
    m_edited = false;
}

void UxFileEdit::setFilter(const QString &filter)
{
    m_filter = filter;
}

QString UxFileEdit::filter() const
{
    return m_filter;
}

QString UxFileEdit::caption() const
{
    return m_caption;
}

UxFileEdit::Modes UxFileEdit::mode() const
{
    return m_mode;
}

KLineEdit *UxFileEdit::getLineEdit() const
{
    return m_edit;
}

QPushButton *UxFileEdit::getButton() const
{
    return m_button;
}

void UxFileEdit::buttonClicked()
{
    const QUrl start = getURL();
    QFileDialog dialog(this, m_caption);
    dialog.setObjectName(QStringLiteral("fileEditDialog"));
    if (!m_filter.isEmpty())
        dialog.setNameFilter(m_filter);
    if (m_mode == Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user name a file that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!start.isEmpty())
        dialog.selectUrl(start);
    // Cancelling leaves the text, m_url and m_edited as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<QUrl> urls = dialog.selectedUrls();
    if (!urls.isEmpty())
        setURL(urls.first());
}

void UxFileEdit::textChanged(const QString &text)
{
    Q_UNUSED(text);
    m_edited = true;
}
