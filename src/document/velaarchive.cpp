// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaarchive.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "document/velacalendarfile.h"
#include "model/velaclock.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/uxfileedit.h"

// Lets the user choose a cut-off day and an archive file; nothing is moved here. The constructor
// fills in a default day and sends OK to slotOk(), which closes the dialog as accepted only when
// both inputs pass its checks. A caller offers a file with setURL() beforehand and reads getDate()
// and getURL() afterwards. The input widgets hold the only copy of both values.
VelaArchive::VelaArchive(QWidget *parent, const char *name)
    : QDialog(parent)
    , m_date(new UxDateTimeWidget(this))
    , m_file(new UxFileEdit(i18n("Archive to file..."), UxFileEdit::Save, this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    if (name)
        setObjectName(QLatin1String(name));
    setWindowTitle(i18n("Archive calendar entries"));
    setModal(true);

    auto *grid = new QGridLayout;
    auto *dateLabel = new QLabel(i18n("Archive entries before"), this);
    dateLabel->setBuddy(m_date);
    m_date->setObjectName(QStringLiteral("archiveDate"));
    m_date->setDate(defaultDate(VelaClock::today()));
    // VelaArchiver compares against 00:00 of the chosen day, so a time of day would have no
    // effect.
    m_date->hideTime(true);
    const QString dateHelp = i18n("Entries that ended before this day are moved from the calendar to the archive file.");
    dateLabel->setWhatsThis(dateHelp);
    m_date->setWhatsThis(dateHelp);
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(m_date, 0, 1);

    auto *fileLabel = new QLabel(i18n("Archive file"), this);
    fileLabel->setBuddy(m_file);
    m_file->setObjectName(QStringLiteral("archiveFile"));
    m_file->setFilter(VelaCalendarFile::calendarFilter());
    const QString fileHelp = i18n("The calendar file that receives the archived entries. An existing archive file keeps its entries.");
    fileLabel->setWhatsThis(fileHelp);
    m_file->setWhatsThis(fileHelp);
    grid->addWidget(fileLabel, 1, 0);
    grid->addWidget(m_file, 1, 1);
    grid->setColumnStretch(1, 1);

    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addStretch(1);
    box->addWidget(m_buttons);
    // OK must not go straight to accept(), or unusable input would close the dialog; Cancel skips
    // the checks.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &VelaArchive::slotOk);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

QDate VelaArchive::getDate() const
{
    return m_date->getDate();
}

QUrl VelaArchive::getURL() const
{
    return m_file->getURL();
}

void VelaArchive::setURL(const QUrl &url)
{
    m_file->setURL(url);
}

QDate VelaArchive::defaultDate(const QDate &today)
{
    // addMonths() shortens a day the target month lacks: 31 May gives 28 or 29 February, and then
    // 1 February.
    const QDate back = today.addMonths(-3);
    return QDate(back.year(), back.month(), 1);
}

bool VelaArchive::isMalformed(const QUrl &url)
{
    // An empty location passes, so OK works without a file; VelaArchiver::archive() answers that
    // with Cancelled.
    if (url.isEmpty())
        return false;
    if (!url.isValid())
        return true;
    // A URL such as "file:archive.xml" counts as local but has a relative path, so it is refused
    // here.
    if (url.isLocalFile())
        return url.toLocalFile().isEmpty() || QDir::isRelativePath(url.toLocalFile());
    // Without a scheme nothing says where the file is.
    return url.scheme().isEmpty();
}

void VelaArchive::slotOk()
{
    if (!getDate().isValid()) {
        KMessageBox::error(this, i18n("Please enter a valid date."));
        return;
    }
    if (isMalformed(getURL())) {
        KMessageBox::error(this, i18n("File location is invalid."));
        return;
    }
    accept();
}
