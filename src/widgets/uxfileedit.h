// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXFILEEDIT_H
#define UXFILEEDIT_H

#include <QUrl>
#include <QWidget>

class KLineEdit;
class QPushButton;

/// A file name field with a button that opens the file dialog.
class UxFileEdit : public QWidget
{
    Q_OBJECT
public:
    enum Modes {
        Save = 0, ///< asks for a location to save to
        Open = 1, ///< asks for an existing file to open
    };

    UxFileEdit(const QString &caption, Modes mode, QWidget *parent = nullptr);

    /// The typed path as a local file once the text was edited, otherwise the location last set.
    QUrl getURL() const;
    /// Shows url; an empty url is ignored.
    void setURL(const QUrl &url);
    /// The name filter of the file dialog, as QFileDialog takes it ("Calendar files (*.xml)").
    void setFilter(const QString &filter);
    QString filter() const;
    QString caption() const;
    Modes mode() const;

    KLineEdit *getLineEdit() const;
    QPushButton *getButton() const;

public Q_SLOTS:
    void buttonClicked();
    void textChanged(const QString &text);

private:
    KLineEdit *m_edit;
    QPushButton *m_button;
    QString m_caption;
    QString m_filter;
    QUrl m_url;
    bool m_edited = false;
    Modes m_mode;
};

#endif
