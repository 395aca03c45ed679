#include "model/ProxySetting.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace corvane;

class ProxySettingTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The "Proxy" setting as the options and the command line write it.
    void setting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("read"); // "mode host:port"
        QTest::newRow("empty: system") << "" << true << "system :0";
        QTest::newRow("system") << " System " << true << "system :0";
        QTest::newRow("none") << "NONE" << true << "none :0";
        QTest::newRow("host:port") << "proxy.example:3128" << true << "fixed proxy.example:3128";
        QTest::newRow("as a URL") << "http://10.0.0.1:8080/" << true << "fixed 10.0.0.1:8080";
        QTest::newRow("IPv6") << "[fd00::1]:3128" << true << "fixed fd00::1:3128";
        QTest::newRow("no port") << "proxy.example" << false << "";
        QTest::newRow("port 0") << "proxy.example:0" << false << "";
        QTest::newRow("port too large") << "proxy.example:65536" << false << "";
        QTest::newRow("credentials") << "me@proxy.example:3128" << false << "";
    }
    void setting()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, read);
        ProxySetting s;
        QCOMPARE(ProxySetting::parse(text, s), valid);
        if (!valid)
            return;
        const char* mode = s.mode == ProxySetting::Mode::System ? "system"
            : s.mode == ProxySetting::Mode::None                ? "none"
                                                                : "fixed";
        QCOMPARE(QString::fromLatin1(mode) + u' ' + s.host + u':' + QString::number(s.port), read);
    }

    // A proxy variable of the environment, as command-line tools read it.
    void variable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("read"); // "kind host:port user:password"
        QTest::newRow("URL") << "http://proxy.example:3128/" << true << "http proxy.example:3128 :";
        QTest::newRow("no scheme") << "proxy.example:8080" << true << "http proxy.example:8080 :";
        QTest::newRow("no port: 1080")
            << "http://proxy.example" << true << "http proxy.example:1080 :";
        QTest::newRow("credentials") << "http://me:s%40cret@proxy.example:3128" << true
                                     << "http proxy.example:3128 me:s@cret";
        QTest::newRow("socks5") << "socks5://10.0.0.2:1080" << true << "socks5 10.0.0.2:1080 :";
        QTest::newRow("socks5h") << "SOCKS5H://proxy.example" << true
                                 << "socks5 proxy.example:1080 :";
        QTest::newRow("IPv6") << "http://[fd00::1]:3128" << true << "http fd00::1:3128 :";
        QTest::newRow("blank") << "  " << false << "";
        QTest::newRow("TLS to the proxy") << "https://proxy.example:443" << false << "";
        QTest::newRow("another scheme") << "ftp://proxy.example:21" << false << "";
        QTest::newRow("a path") << "http://proxy.example:3128/pac" << false << "";
        QTest::newRow("no host") << "http://:3128" << false << "";
    }
    void variable()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(QString, read);
        ProxySetting s;
        QCOMPARE(ProxySetting::fromVariable(text, s), usable);
        if (!usable)
            return;
        QCOMPARE(s.mode, ProxySetting::Mode::Fixed);
        const char* kind = s.kind == ProxySetting::Kind::Socks5 ? "socks5" : "http";
        QCOMPARE(QString::fromLatin1(kind) + u' ' + s.host + u':' + QString::number(s.port) + u' '
                     + s.user + u':' + s.password,
                 read);
    }
};

CORVANE_TEST_CLASS(ProxySettingTest);
#include "ProxySettingTest.moc"
