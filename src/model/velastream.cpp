// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velastream.h"

#include <QIODevice>

namespace
{
// Writes and reads strings, dates, times, flags and number lists as integers on a QDataStream.
// prepare() fixes the encoding and has to run on the stream before writing and reading alike, as
// nothing written here records the byte order. The readers assign their argument only on success;
// otherwise they return false and leave the error in the stream. Lengths and counts are checked
// against a limit and, where known, the bytes left before memory is reserved for them.
constexpr quint32 NullString = 0xFFFFFFFF;
// Lies outside the valid range of 0 to MsecsPerDay - 1, so an invalid time stays distinct from
// midnight, which is 0.
constexpr qint32 NullTime = -1;
constexpr qint32 MsecsPerDay = 24 * 60 * 60 * 1000;
}

void VelaStream::prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_15);
    stream.setByteOrder(QDataStream::BigEndian);
}

void VelaStream::writeString(QDataStream &stream, const QString &value)
{
    if (value.isNull()) {
        stream << NullString;
        return;
    }
    // The length counts bytes, two for each UTF-16 unit: "ab" gives 4. An empty string gives 0 and
    // so stays apart from a null one.
    stream << quint32(value.size() * 2);
    for (const QChar c : value)
        stream << quint16(c.unicode());
}

void VelaStream::writeDate(QDataStream &stream, const QDate &value)
{
    stream << qint32(value.isValid() ? value.toJulianDay() : 0);
}

void VelaStream::writeTime(QDataStream &stream, const QTime &value)
{
    stream << qint32(value.isValid() ? value.msecsSinceStartOfDay() : NullTime);
}

void VelaStream::writeDateTime(QDataStream &stream, const QDateTime &value)
{
    // No time zone goes into the record; readDateTime() takes the values as local time.
    writeDate(stream, value.date());
    writeTime(stream, value.time());
}

void VelaStream::writeBool(QDataStream &stream, bool value)
{
    stream << qint32(value ? 1 : 0);
}

void VelaStream::writeIntList(QDataStream &stream, const QList<int> &value)
{
    stream << quint32(value.size());
    for (int v : value)
        stream << qint32(v);
}

bool VelaStream::readString(QDataStream &stream, QString &value)
{
    quint32 bytes = 0;
    stream >> bytes;
    if (!isOk(stream))
        return false;
    if (bytes == NullString) {
        value = QString();
        return true;
    }
    if (bytes % 2 != 0 || bytes > MaxStringBytes) {
        fail(stream, QDataStream::ReadCorruptData);
        return false;
    }
    const qint64 left = bytesLeft(stream);
    if (left >= 0 && bytes > left) {
        fail(stream, QDataStream::ReadPastEnd);
        return false;
    }
    QByteArray raw(int(bytes), Qt::Uninitialized);
    if (stream.readRawData(raw.data(), raw.size()) != raw.size()) {
        fail(stream, QDataStream::ReadPastEnd);
        return false;
    }
    // readRawData() does not apply the stream's byte order, so the units are put together by hand.
    const bool bigEndian = stream.byteOrder() == QDataStream::BigEndian;
    // Starts as empty but not null, so that a length of 0 does not read back as a null string.
    QString result(QLatin1String(""));
    result.resize(raw.size() / 2);
    for (int i = 0; i < result.size(); ++i) {
        const auto hi = uchar(raw.at(2 * i + (bigEndian ? 0 : 1)));
        const auto lo = uchar(raw.at(2 * i + (bigEndian ? 1 : 0)));
        result[i] = QChar(ushort(hi << 8 | lo));
    }
    value = result;
    return true;
}

bool VelaStream::readDate(QDataStream &stream, QDate &value)
{
    qint32 jd = 0;
    stream >> jd;
    if (!isOk(stream))
        return false;
    value = jd == 0 ? QDate() : QDate::fromJulianDay(jd);
    return true;
}

bool VelaStream::readTime(QDataStream &stream, QTime &value)
{
    qint32 msecs = 0;
    stream >> msecs;
    if (!isOk(stream))
        return false;
    if (msecs == NullTime) {
        value = QTime();
        return true;
    }
    if (msecs < 0 || msecs >= MsecsPerDay) {
        fail(stream, QDataStream::ReadCorruptData);
        return false;
    }
    value = QTime::fromMSecsSinceStartOfDay(msecs);
    return true;
}

bool VelaStream::readDateTime(QDataStream &stream, QDateTime &value)
{
    QDate date;
    QTime time;
    if (!readDate(stream, date) || !readTime(stream, time))
        return false;
    value = date.isValid() || time.isValid() ? QDateTime(date, time) : QDateTime();
    return true;
}

bool VelaStream::readBool(QDataStream &stream, bool &value)
{
    qint32 v = 0;
    stream >> v;
    if (!isOk(stream))
        return false;
    value = v != 0;
    return true;
}

bool VelaStream::readIntList(QDataStream &stream, QList<int> &value)
{
    quint32 count = 0;
    stream >> count;
    // Has to precede reserve(), or a corrupt count could ask for a huge block.
    if (!isOk(stream) || !checkCount(stream, count, sizeof(qint32)))
        return false;
    QList<int> result;
    result.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        qint32 v = 0;
        stream >> v;
        if (!isOk(stream))
            return false;
        result.append(v);
    }
    value = result;
    return true;
}

bool VelaStream::checkCount(QDataStream &stream, quint32 count, qint64 itemBytes)
{
    if (count > MaxListItems) {
        fail(stream, QDataStream::ReadCorruptData);
        return false;
    }
    const qint64 left = bytesLeft(stream);
    // Multiplied in 64 bits so that the product cannot wrap; 5 items of 4 bytes need 20 bytes
    // left.
    if (left >= 0 && qint64(count) * itemBytes > left) {
        fail(stream, QDataStream::ReadPastEnd);
        return false;
    }
    return true;
}

void VelaStream::fail(QDataStream &stream, QDataStream::Status status)
{
    // setStatus keeps an earlier failure; only the first one counts.
    stream.setStatus(status);
}

qint64 VelaStream::bytesLeft(const QDataStream &stream)
{
    QIODevice *device = stream.device();
    // A sequential device cannot tell how much is still to come, so callers skip their size check
    // on -1 and a short read shows up only while reading.
    if (!device || device->isSequential())
        return -1;
    return device->bytesAvailable();
}
