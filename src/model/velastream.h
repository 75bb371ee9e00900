// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASTREAM_H
#define VELASTREAM_H

#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QString>

/**
 * Field encodings of the entry and account transfer records. The readers
 * refuse counts and lengths the remaining data cannot hold, so a hostile or
 * truncated record fails the stream instead of allocating without bound.
 */
class VelaStream
{
public:
    /// Longest string (in bytes of UTF-16) a record may carry.
    static constexpr quint32 MaxStringBytes = 16 * 1024 * 1024;
    /// Most elements a list in a record may carry.
    static constexpr quint32 MaxListItems = 1024 * 1024;

    /// Fixed version and big-endian order, so records read the same in every build.
    static void prepare(QDataStream &stream);

    static void writeString(QDataStream &stream, const QString &value);
    static void writeDate(QDataStream &stream, const QDate &value);
    static void writeTime(QDataStream &stream, const QTime &value);
    static void writeDateTime(QDataStream &stream, const QDateTime &value);
    static void writeBool(QDataStream &stream, bool value);
    static void writeIntList(QDataStream &stream, const QList<int> &value);

    // Each reader returns false, leaves value untouched and fails the stream on bad data.
    static bool readString(QDataStream &stream, QString &value);
    static bool readDate(QDataStream &stream, QDate &value);
    static bool readTime(QDataStream &stream, QTime &value);
    static bool readDateTime(QDataStream &stream, QDateTime &value);
    static bool readBool(QDataStream &stream, bool &value);
    static bool readIntList(QDataStream &stream, QList<int> &value);

    /**
     * True when count items of at least itemBytes bytes each may follow; else
     * fails the stream. On a sequential device only MaxListItems is checked.
     */
    static bool checkCount(QDataStream &stream, quint32 count, qint64 itemBytes);
    static bool isOk(const QDataStream &stream)
    {
        return stream.status() == QDataStream::Ok;
    }

private:
    static void fail(QDataStream &stream, QDataStream::Status status);
    static qint64 bytesLeft(const QDataStream &stream);
};

#endif
