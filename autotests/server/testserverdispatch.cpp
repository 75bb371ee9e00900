// SPDX-License-Identifier: GPL-2.0-or-later
// The listening socket spreads connections over its worker threads, also when
// they arrive together, before any worker has taken one up.
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>
#include <vector>

#include "testsupport/testmain.h"
#include "velaauth.h"
#include "velaserver.h"

class TestServerDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void burstIsSpreadEvenly_data();
    void burstIsSpreadEvenly();
};

void TestServerDispatch::burstIsSpreadEvenly_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("clients");
    QTest::newRow("4 threads, 8 clients") << 4 << 8;
    QTest::newRow("3 threads, 10 clients") << 3 << 10;
    QTest::newRow("1 thread, 5 clients") << 1 << 5;
}

void TestServerDispatch::burstIsSpreadEvenly()
{
    QFETCH(int, threads);
    QFETCH(int, clients);
    QVERIFY(VelaAuth::initialise());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VelaServerConfig config;
    config.address = QHostAddress(QHostAddress::LocalHost);
    config.port = 0;
    config.database = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("orvia.sqlite"));
    config.threads = threads;
    // Nothing here signs in: the cheapest hash keeps the start quick.
    config.hash.opsLimit = 1;
    config.hash.memLimit = 8192;
    VelaAuth auth(config.hash);
    VelaServer server(config, &auth);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    // Every connection is made before the event loop of this thread, which
    // accepts them, runs: they all come in one burst.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < clients; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
    }
    QTRY_COMPARE(server.connectionCount(), clients);
    const std::vector<int> loads = server.workerLoads();
    QCOMPARE(int(loads.size()), threads);
    QCOMPARE(std::accumulate(loads.begin(), loads.end(), 0), clients);
    for (int load : loads)
        QVERIFY2(load == clients / threads || load == clients / threads + 1, qPrintable(QStringLiteral("load %1").arg(load)));

    // Closed connections are counted off again.
    sockets.clear();
    QTRY_COMPARE(server.connectionCount(), 0);
    const std::vector<int> after = server.workerLoads();
    QCOMPARE(std::accumulate(after.begin(), after.end(), 0), 0);
}

ORVIA_TEST_GUILESS_MAIN(TestServerDispatch)

#include "testserverdispatch.moc"
