#include "history/PartnerChange.h"
#include "model/Project.h"
#include "net/DownloadText.h"
#include "net/NetworkContext.h"
#include "support/ScanRig.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/TestWebServer.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

using namespace corvane;
using test::TestWebServer;

namespace {

// Sets the proxy variables of the environment for one test, and puts the old values back.
class ProxyVariables
{
public:
    ProxyVariables()
    {
        for (const char* name : kNames) {
            m_saved.append(qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt);
            qunsetenv(name);
        }
    }
    ~ProxyVariables()
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i) {
            if (m_saved.at(i))
                qputenv(kNames[i], *m_saved.at(i));
            else
                qunsetenv(kNames[i]);
        }
    }
    void set(const char* name, const QString& value) { qputenv(name, value.toUtf8()); }

private:
    static constexpr const char* kNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                             "no_proxy",    "NO_PROXY"};
    QList<std::optional<QByteArray>> m_saved;
};

// How the proxy fails: the last four are answers to an https tunnel's CONNECT.
enum class Failure {
    Refused,
    NotFound,
    NeedsAuthentication,
    Closed,
    NotHttp,
    Denied,      // 403: the proxy will not make the tunnel
    Unreachable, // 502: the proxy could not reach the host
    UnknownHost, // 404: the host's name is unknown to the proxy
    HostRefused, // 503: the host refused the proxy's connection
};

// A proxy that fails every request the same way: it reads the request head, sends its answer
// (none: it just closes) and closes. Its address as the "Proxy" setting says it, for the failure
// asked for: a port where nothing listens, a name that cannot be found, or this proxy.
class FailingProxy
{
public:
    explicit FailingProxy(Failure failure)
    {
        m_server.listen(QHostAddress::LocalHost);
        switch (failure) {
        case Failure::Refused: {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            m_setting = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
            return;
        }
        case Failure::NotFound:
            m_setting = QStringLiteral("proxy.invalid:3128");
            return;
        case Failure::NeedsAuthentication:
            m_answer = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                       "Proxy-Authenticate: Basic realm=\"office\"\r\nContent-Length: 0\r\n"
                       "Connection: close\r\n\r\n";
            break;
        case Failure::Closed:
            break;
        case Failure::NotHttp:
            m_answer = "SSH-2.0-OpenSSH_9.2\r\n";
            break;
        case Failure::Denied:
            m_answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            break;
        case Failure::Unreachable:
            m_answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            break;
        case Failure::UnknownHost:
            m_answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            break;
        case Failure::HostRefused:
            m_answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
            break;
        }
        m_setting = QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    *head += socket->readAll();
                    if (!head->contains("\r\n\r\n"))
                        return;
                    ++m_requests;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    const QString& setting() const { return m_setting; }
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QString m_setting;
    int m_requests = 0;
};

const QString kRefused = QStringLiteral("Proxy refused the connection");
const QString kNotFound = QStringLiteral("Proxy not found");
const QString kNeedsAuthentication = QStringLiteral("Proxy needs authentication");
const QString kClosed = QStringLiteral("Proxy closed the connection");
const QString kNotHttp = QStringLiteral("Proxy gave no HTTP answer");
const QString kNoTunnel = QStringLiteral("Proxy could not reach the host");

// The failures both ways of asking share; site: "http" or "https".
void addFailureRows(const char* site)
{
    QTest::addRow("%s, refused", site) << Failure::Refused << kRefused;
    QTest::addRow("%s, not found", site) << Failure::NotFound << kNotFound;
    QTest::addRow("%s, 407", site) << Failure::NeedsAuthentication << kNeedsAuthentication;
    QTest::addRow("%s, closed", site) << Failure::Closed << kClosed;
}

// A tunnel's failures: the proxy's own, and the host's that the proxy reports.
void addTunnelRows()
{
    QTest::newRow("https, no HTTP") << Failure::NotHttp << kNotHttp;
    QTest::newRow("https, tunnel denied (403)") << Failure::Denied << kRefused;
    QTest::newRow("https, host out of the proxy's reach (502)")
        << Failure::Unreachable << kNoTunnel;
    QTest::newRow("https, host unknown to the proxy (404)")
        << Failure::UnknownHost << QStringLiteral("Host not found");
    QTest::newRow("https, host refused the proxy (503)")
        << Failure::HostRefused << QStringLiteral("Connection refused");
}

constexpr int kTickMs = 100;

// A scan of one public partner, partner.test, of mine.test through the proxy the "Proxy" setting
// names; no route: the connections go where the proxy rules send them.
struct ProxiedScan : test::ScanRig {
    explicit ProxiedScan(const QString& proxy, const QString& site) : ScanRig(kTickMs)
    {
        network.setRoute({});
        network.setSettings(box.settings.get());
        box.settings->WriteSetting(QStringLiteral("Proxy"), proxy);
        // Long enough for any failure of a local proxy to come first.
        box.settings->WriteSetting(QStringLiteral("txtTimeout"), QStringLiteral("5"));
        network.poseHost(QStringLiteral("partner.test"),
                         QHostAddress(QStringLiteral("203.0.113.7")));
        project.mainSites().appendUrl(QStringLiteral("mine.test"));
        const int k = project.addList();
        LinkingSite s;
        s.url = site;
        s.expected = QStringLiteral("1");
        project.linkingSites(k)->appendSite(s);
    }

    bool run()
    {
        QSignalSpy stopped(&scan, &ScanController::scanStopped);
        return scan.StartScan() && (!stopped.isEmpty() || stopped.wait(10000));
    }
};

} // namespace

Q_DECLARE_METATYPE(Failure)

class ProxyTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A proxy that fails is named in the reason, never taken for the partner's own failure nor
    // for silence, over http (the request for the whole URL) and https (CONNECT) alike; the
    // partner's check is inconclusive, never a lost link.
    void fetcherNamesTheProxy_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("reason");
        addFailureRows("http");
        QTest::newRow("http, no HTTP") << Failure::NotHttp << kNotHttp;
        addFailureRows("https");
        addTunnelRows();
    }
    void fetcherNamesTheProxy()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, reason);
        const QString site = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0)
            + QStringLiteral("://partner.test");
        ProxyVariables variables;
        FailingProxy proxy(failure);
        ProxiedScan f(proxy.setting(), site);
        QVERIFY(f.run());
        QCOMPARE(f.errors(), QStringList{reason + QStringLiteral(" | partner.test/")});
        QCOMPARE(f.results(), QStringList{"None Found (" + reason + ") | 000 | partner.test | "});
        // Whether the proxy failed or told of the host's own failure, the page was not read.
        QVERIFY(PartnerCheck::pageNotRead(reason));
        const auto check = PartnerCheck::fromRows({f.project.results().entry(0)},
                                                  QDateTime::currentDateTime(),
                                                  {f.project.errors().entry(0)});
        QVERIFY(check);
        QCOMPARE(check->outcome, PartnerCheck::Outcome::Inconclusive);
    }

    void downloadNamesTheProxy_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("reason");
        addFailureRows("http");
        // Plain http through the proxy: a proxy that speaks no HTTP reads as one that closed
        // the connection without an answer.
        QTest::newRow("http, no HTTP") << Failure::NotHttp << kClosed;
        addFailureRows("https");
        addTunnelRows();
    }
    void downloadNamesTheProxy()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, reason);
        const QString url = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0)
            + QStringLiteral("://partner.test/robots.txt");
        ProxyVariables variables;
        FailingProxy proxy(failure);
        test::Sandbox box;
        NetworkContext network;
        network.setSettings(box.settings.get());
        box.settings->WriteSetting(QStringLiteral("Proxy"), proxy.setting());
        network.poseHost(QStringLiteral("partner.test"),
                         QHostAddress(QStringLiteral("203.0.113.7")));
        DownloadText download(network);
        download.setIdleTimeout(5000);
        QSignalSpy finished(&download, &DownloadText::finished);
        download.start(url);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().value<DownloadResult>().error, reason);
    }

    // A robots.txt the proxy would not hand over is not read: no note for a link on the
    // partner's page, and no page taken as kept from search engines.
    void robotsTheProxyWithholdsIsNotRead()
    {
        ProxyVariables variables;
        TestWebServer proxy;
        ProxiedScan f(QStringLiteral("127.0.0.1:%1").arg(proxy.port()),
                      QStringLiteral("partner.test"));
        proxy.setPage(QStringLiteral("partner.test"), QStringLiteral("/"),
                      "<a href=\"http://mine.test/\">Mine</a>");
        proxy.setRaw(QStringLiteral("partner.test"), QStringLiteral("/robots.txt"),
                     TestWebServer::response("407 Proxy Authentication Required", "",
                                             {"Proxy-Authenticate: Basic realm=\"office\""}));
        QVERIFY(f.run());
        QCOMPARE(f.results(), QStringList{"Direct Link | 001 | partner.test | text \"Mine\""});
        QCOMPARE(f.errors(), QStringList{});
    }

    // no_proxy as command-line tools read it.
    void noProxyForms_data()
    {
        QTest::addColumn<QString>("noProxy");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("straight");
        QTest::newRow("empty") << ""
                               << "a.example" << 80 << false;
        QTest::newRow("* for every host") << "*"
                                          << "a.example" << 80 << true;
        QTest::newRow("* among others") << "b.example, *"
                                        << "a.example" << 443 << true;
        QTest::newRow("the domain itself") << "example.com"
                                           << "example.com" << 80 << true;
        QTest::newRow("a subdomain") << "example.com"
                                     << "www.example.com" << 80 << true;
        QTest::newRow("leading dot, the domain") << ".example.com"
                                                 << "example.com" << 80 << true;
        QTest::newRow("leading dot, a subdomain") << ".example.com"
                                                  << "a.b.example.com" << 80 << true;
        QTest::newRow("not a part of a name") << "example.com"
                                              << "myexample.com" << 80 << false;
        QTest::newRow("not a prefix") << "example.com"
                                      << "example.com.evil.test" << 80 << false;
        QTest::newRow("letter case, trailing dot") << "Example.COM."
                                                   << "WWW.example.com." << 80 << true;
        QTest::newRow("in a list with blanks") << " a.example ,, .internal.test\tb.example"
                                               << "x.internal.test" << 80 << true;
        QTest::newRow("none of a list") << "a.example,b.example"
                                        << "c.example" << 80 << false;
        QTest::newRow("IPv4 address") << "192.168.1.10"
                                      << "192.168.1.10" << 80 << true;
        QTest::newRow("another IPv4 address") << "192.168.1.10"
                                              << "192.168.1.100" << 80 << false;
        QTest::newRow("IPv4 CIDR") << "10.0.0.0/8"
                                   << "10.9.8.7" << 80 << true;
        QTest::newRow("outside the IPv4 CIDR") << "10.0.0.0/8"
                                               << "11.0.0.1" << 80 << false;
        QTest::newRow("a CIDR names no host name") << "10.0.0.0/8"
                                                   << "intranet.test" << 80 << false;
        QTest::newRow("IPv6 address") << "::1"
                                      << "[::1]" << 80 << true;
        QTest::newRow("IPv6 CIDR") << "fd00::/8"
                                   << "fd12:3456::1" << 443 << true;
        QTest::newRow("IPv6 address with a port") << "[fd00::1]:8080"
                                                  << "fd00::1" << 8080 << true;
        QTest::newRow("IPv6 address, another port") << "[fd00::1]:8080"
                                                    << "fd00::1" << 80 << false;
        QTest::newRow("name with its port") << "example.com:8080"
                                            << "example.com" << 8080 << true;
        QTest::newRow("name, another port") << "example.com:8080"
                                            << "example.com" << 80 << false;
        QTest::newRow("IPv4 with its port") << "10.1.1.1:443"
                                            << "10.1.1.1" << 443 << true;
    }
    void noProxyForms()
    {
        QFETCH(QString, noProxy);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, straight);
        QCOMPARE(NetworkContext::noProxyNames(noProxy, host, port), straight);
    }

    // The "system" setting reads the variables; the page fetcher and the downloads (robots.txt,
    // a "moved" page's target) go by the same rule: a host no_proxy names is asked straight,
    // any other through the proxy.
    void noProxyHoldsForEveryConnection_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("noProxy"); // "PORT" stands for the web server's port
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("straight");
        QTest::newRow("no no_proxy") << "no_proxy"
                                     << ""
                                     << "direct.test" << false;
        QTest::newRow("*") << "no_proxy"
                           << "*"
                           << "direct.test" << true;
        QTest::newRow("the host") << "no_proxy"
                                  << "direct.test"
                                  << "direct.test" << true;
        QTest::newRow("NO_PROXY") << "NO_PROXY"
                                  << "direct.test"
                                  << "direct.test" << true;
        QTest::newRow("a domain") << "no_proxy"
                                  << ".test"
                                  << "direct.test" << true;
        QTest::newRow("another host") << "no_proxy"
                                      << "other.test"
                                      << "direct.test" << false;
        QTest::newRow("its port") << "no_proxy"
                                  << "direct.test:PORT"
                                  << "direct.test" << true;
        QTest::newRow("another port") << "no_proxy"
                                      << "direct.test:1"
                                      << "direct.test" << false;
        QTest::newRow("an address") << "no_proxy"
                                    << "127.0.0.1"
                                    << "127.0.0.1" << true;
        QTest::newRow("a CIDR range") << "no_proxy"
                                      << "127.0.0.0/8"
                                      << "127.0.0.1" << true;
    }
    void noProxyHoldsForEveryConnection()
    {
        QFETCH(QString, variable);
        QFETCH(QString, noProxy);
        QFETCH(QString, host);
        QFETCH(bool, straight);
        ProxyVariables variables;
        TestWebServer web;
        TestWebServer proxy;
        variables.set("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
        variables.set(
            variable.toLatin1().constData(),
            QString(noProxy).replace(QStringLiteral("PORT"), QString::number(web.port())));
        test::Sandbox box;
        NetworkContext network;
        network.setSettings(box.settings.get());
        network.poseHost(QStringLiteral("direct.test"), QHostAddress(QStringLiteral("127.0.0.1")));
        web.setPage(TestWebServer::kAnyHost, QStringLiteral("/robots.txt"), "straight");
        proxy.setPage(TestWebServer::kAnyHost, QStringLiteral("/robots.txt"), "proxied");

        // The fetcher's choice, on the port the download uses.
        QCOMPARE(network.proxyFor(host, false, web.port()).type() == QNetworkProxy::NoProxy,
                 straight);
        DownloadText download(network);
        QSignalSpy finished(&download, &DownloadText::finished);
        download.start(QStringLiteral("http://%1:%2/robots.txt").arg(host).arg(web.port()));
        QVERIFY(finished.wait(10000));
        const auto result = finished.first().first().value<DownloadResult>();
        QCOMPARE(result.text, straight ? QStringLiteral("straight") : QStringLiteral("proxied"));
        QCOMPARE(web.requests().size(), straight ? 1 : 0);
        QCOMPARE(proxy.requests().size(), straight ? 0 : 1);
    }

    // The variables name the proxy: https_proxy for https, all_proxy for what has none of its own,
    // with credentials and a SOCKS proxy as they are written.
    void variablesNameTheProxy_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("proxy"); // "type host:port user", or "none"
        QTest::newRow("http_proxy")
            << "http_proxy"
            << "http://proxy.test:3128/" << false << "http proxy.test:3128 ";
        QTest::newRow("http_proxy is not for https") << "http_proxy"
                                                     << "http://proxy.test:3128/" << true << "none";
        QTest::newRow("https_proxy") << "https_proxy"
                                     << "proxy.test:8080" << true << "http proxy.test:8080 ";
        QTest::newRow("HTTPS_PROXY") << "HTTPS_PROXY"
                                     << "proxy.test:8080" << true << "http proxy.test:8080 ";
        QTest::newRow("all_proxy") << "all_proxy"
                                   << "socks5h://proxy.test" << false << "socks5 proxy.test:1080 ";
        QTest::newRow("credentials")
            << "http_proxy"
            << "http://me:secret@proxy.test:3128" << false << "http proxy.test:3128 me";
        QTest::newRow("a proxy spoken to over TLS: none usable")
            << "https_proxy"
            << "https://proxy.test:443" << true << "none";
    }
    void variablesNameTheProxy()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, tls);
        QFETCH(QString, proxy);
        ProxyVariables variables;
        variables.set(variable.toLatin1().constData(), value);
        test::Sandbox box;
        NetworkContext network;
        network.setSettings(box.settings.get());
        const QNetworkProxy p = network.proxyFor(QStringLiteral("partner.example"), tls);
        QString seen = QStringLiteral("none");
        if (p.type() != QNetworkProxy::NoProxy)
            seen = (p.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5 ")
                                                           : QStringLiteral("http "))
                + p.hostName() + u':' + QString::number(p.port()) + u' ' + p.user();
        QCOMPARE(seen, proxy);
    }
};

CORVANE_TEST_CLASS(ProxyTest);
#include "ProxyTest.moc"
