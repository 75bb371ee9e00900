// SPDX-License-Identifier: GPL-2.0-or-later
#include <QTest>

#include "net/uxsecurity.h"
#include "testsupport/testmain.h"

// Compares UxSecurity::md5() with known digests, written as 32 lower-case hexadecimal digits.
// md5_data() supplies text and digest, and md5() hashes each row's text and checks both the value
// and its length.
class TestUxSecurity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void md5_data();
    void md5();
};

void TestUxSecurity::md5_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");

    // The test suite of RFC 1321.
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    // The first byte of this digest is 0x0c. Formatting bytes without padding would print it as
    // "c" and give 31 characters instead of 32.
    QTest::newRow("a, leading zero kept") << QStringLiteral("a") << QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest") << QStringLiteral("message digest") << QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0");
    QTest::newRow("alphabet") << QStringLiteral("abcdefghijklmnopqrstuvwxyz") << QStringLiteral("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("alphanumeric") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
                                  << QStringLiteral("d174ab98d277d9f5a5611c2c9f419d9f");
    // MD5 works on blocks of 64 bytes, so 80 digits need more than one block, unlike the short
    // rows.
    QTest::newRow("80 digits") << QStringLiteral("12345678901234567890123456789012345678901234567890123456789012345678901234567890")
                               << QStringLiteral("57edf4a22be3c955ac49da2e2107b67a");
    // One byte per character, not UTF-8.
    QTest::newRow("latin-1") << QStringLiteral("M\u00fcller Stra\u00dfe \u00e9") << QStringLiteral("e3950485045a44c2b20d01c48101c473");
    // The euro sign has no byte in Latin-1. This row fixes the digest such a character leads to,
    // so a change of the conversion does not go unnoticed.
    QTest::newRow("outside latin-1") << QStringLiteral("\u20ac") << QStringLiteral("d1457b72c3fb323a2671125aef3eab5d");
}

void TestUxSecurity::md5()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    const QString result = UxSecurity::md5(text);
    QCOMPARE(result, digest);
    QCOMPARE(result.size(), 32);
}

ORVIA_TEST_GUILESS_MAIN(TestUxSecurity)
#include "testuxsecurity.moc"
