// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPROTOCOL_H
#define VELAPROTOCOL_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QIODevice;
class VelaRequestHandler;

/**
 * The framing of the calendar protocol on any QIODevice: requests and
 * replies are XML documents each ended by the byte 26. Reads what the input
 * has, answers every complete request in order, refuses requests larger than
 * the limit, and stops reading while the output has not drained, so that a
 * client that sends but never reads cannot pile up replies. A request the
 * handler answers later holds the following ones back until its reply is out.
 * Once the output is closed (the peer went away) nothing more is read or
 * answered, and work for a request still waiting is dropped.
 */
class VelaProtocol : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        qint64 maxRequestSize = 16 * 1024 * 1024;
        /// Replies waiting in the output beyond this hold further requests back.
        qint64 maxPendingOutput = 1024 * 1024;
    };

    VelaProtocol(QIODevice *input, QIODevice *output, VelaRequestHandler *handler, const Limits &limits, QObject *parent = nullptr);
    ~VelaProtocol() override;

    void setPeer(const QString &peer)
    {
        m_peer = peer;
    }
    /// Part of a request has arrived and its end has not.
    bool hasPartialRequest() const;
    /// An oversized request was refused; nothing more is answered.
    bool isClosing() const
    {
        return m_closing;
    }
    int requestCount() const
    {
        return m_requests;
    }

public Q_SLOTS:
    /// Reads what is available and answers the complete requests.
    void processInput();

Q_SIGNALS:
    /// After every processInput(): requests may have started or ended.
    void stateChanged();
    /// The connection should close once the error reply has been sent.
    void closeRequested();

private:
    void answer(const QByteArray &request);
    void deliver(const QByteArray &reply);
    /// Writes a reply and its terminator.
    void send(const QByteArray &reply);
    /// The output closed: drops what is buffered and tells the handler's work for this connection to stop.
    bool peerGone();

    QIODevice *m_input;
    QIODevice *m_output;
    VelaRequestHandler *m_handler;
    Limits m_limits;
    QString m_peer;
    QByteArray m_buffer;
    int m_scanned = 0;
    int m_requests = 0;
    bool m_closing = false;
    bool m_processing = false;
    /// A reply is due from the handler.
    bool m_waiting = false;
    /// Set when the connection ends: the handler drops the work of this connection not yet started.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

#endif
