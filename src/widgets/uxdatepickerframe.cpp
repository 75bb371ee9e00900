// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdatepickerframe.h"

#include "views/veladaypicker.h"
#include "widgets/uxicon.h"

#include <KLocalizedString>

#include <QHBoxLayout>
#include <QStyle>

// Builds a modal dialog around a single day picker, which is its child and is deleted with it. The
// dialog does not react to a chosen day itself: whoever opens it sets the date and connects to the
// picker through getPicker().
UxDatePickerFrame::UxDatePickerFrame(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_picker(new VelaDayPicker(this))
{
    setModal(true);
    setWindowTitle(i18n("Select date"));
    setWindowIcon(uxIcon(QStringLiteral("ux_choosedate")));
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    layout->addWidget(m_picker);
}

VelaDayPicker *UxDatePickerFrame::getPicker() const
{
    return m_picker;
}
