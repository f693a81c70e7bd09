// The web page hosts on the real engine: the control page's hooks receive
// addresses and messages intact, clicked links are vetted, every request
// carries the application's headers, failures reach the control page, and
// the Home and Help pages show and act. Pictures go to shots/ in the build
// folder.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

#include <gtest/gtest.h>

#include "ui/base/settings.h"
#include "ui/shell/mtrwebassistant.h"
#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/webpage.h"
#include "ui/shell/webviewwidget.h"
#include "ui/shell/webviewwrapper.h"
#include "shelltestsupport.h"

using namespace mtr::ui::common;

namespace {

// Ends a wait only for what never comes: a loaded machine's web engine
// took 25 s and more for its first page.
constexpr int kWaitMs = 180000;

// A control page that records what the application tells it and allows
// only addresses that contain "allow".
const char* kTestControlPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
window.calls = []; window.errors = []; window.views = {};
window.control = {
  canLoadUrl: function (url, view, target) { calls.push([url, view, target]); return url.indexOf("allow") >= 0; },
  notifyError: function (url, code, status, message) { errors.push([url, code, status, message]); }
};
new QWebChannel(qt.webChannelTransport, function (channel) {
  window.app = channel.objects.MtrApplication;
  app.SignalWebViewConstructed.connect(function (name, view) { views[name] = view; });
  app.SlotControlIsReady();
});
</script></head><body></body></html>)";

// The links are relative, so they resolve against the folder links.html is loaded from. Of the
// three targets only allowed.html and allow-new.html contain "allow", so the test control page
// turns other.html down and that file is never written.
const char* kLinkPage = R"(<!DOCTYPE html><html><body>
<a id="refused" href="other.html">refused</a>
<a id="allowed" href="allowed.html">allowed</a>
<a id="blank" target="_blank" href="allow-new.html">new window</a>
</body></html>)";

// Returns void because ASSERT_TRUE can only leave a void function. A failed open therefore ends
// this helper alone, and the caller runs on. The file is flushed and closed when `file` goes out
// of scope, so the bytes are on disk once the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// runJavaScript answers later through its callback, so the wait keeps the event loop turning until
// `done` is set; other events are handled meanwhile. A timeout is recorded as a failure and gives
// an invalid QVariant, which toInt() turns into 0.
QVariant runScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs)) << script.toStdString();
  return result;
}

// The script value as JSON text, which compares and prints well.
QJsonDocument scriptJson(QWebEnginePage* page, const QString& expression) {
  // Stringifying in the page brings nested arrays over as one string. The expression should give
  // an array or an object, since a JSON document holds one of those at its top.
  return QJsonDocument::fromJson(runScript(page, "JSON.stringify(" + expression + ")").toString().toUtf8());
}

// Saving an image does not create folders, so the folder is made here first; mkpath also succeeds
// when it already exists.
QString pageShotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(MATTORA_BUILD_DIR "/shots"));
  return QStringLiteral(MATTORA_BUILD_DIR "/shots/") + name;
}

// Each test gets a fixture of its own, hence a fresh folder with the three pages. SetUp makes no
// control, because tests choose its address and debug value through makeControl, which has to come
// before makeView.
class WebPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    writeFile(m_folder.filePath("control.html"), kTestControlPage);
    writeFile(m_folder.filePath("links.html"), kLinkPage);
    writeFile(m_folder.filePath("allowed.html"), "<html><body>allowed</body></html>");
  }

  // A control on `controlUrl` (the test control page when empty), ready.
  void makeControl(const QString& controlUrl = {}, const QString& debug = QStringLiteral("0")) {
    const QString url = controlUrl.isEmpty() ? QUrl::fromLocalFile(m_folder.filePath("control.html")).toString()
                                             : controlUrl;
    // Escaping keeps the address valid inside the XML: a "&" in it is written as "&amp;". The file
    // has to be complete before the control below is given its path.
    writeFile(m_folder.filePath("config.xml"),
              ("<config><debug>" + debug + "</debug><webControlUrl>" + url.toHtmlEscaped() + "</webControlUrl></config>")
                  .toUtf8());
    m_control = std::make_shared<MtrWebControl>(QStringLiteral("ControlWrapper"), nullptr,
                                                m_folder.filePath("config.xml"));
    // The test control page calls SlotControlIsReady only after it has connected to
    // SignalWebViewConstructed, so a view made after this wait is not announced to a page that is
    // still deaf.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_control->isControlReady(); }, kWaitMs));
  }

  std::unique_ptr<WebViewWidget> makeView(const QString& name) {
    auto view = std::make_unique<WebViewWidget>(m_control, name);
    view->resize(1100, 720);
    // The program tests look for windows by the application's name on the
    // same display.
    view->setWindowTitle("Web page test: " + name);
    // The test control page files the view under this name in `views`, and the same name comes
    // back as the second entry of each recorded call.
    m_control->announceWebViewConstructed(name, view->webViewWrapper());
    return view;
  }

  // For loads that should succeed: after a failed one isLoadFinished() stays false, as the
  // failed-load test checks, and this would wait the full kWaitMs.
  void loadAndWait(WebViewWidget& view, const QUrl& url) {
    view.loadUrl(url, QUrl(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isLoadFinished(); }, kWaitMs)) << url.toString().toStdString();
  }

  // Declared before m_control and so destroyed after it: the control goes first, then the folder
  // its page was loaded from.
  QTemporaryDir m_folder;
  std::shared_ptr<MtrWebControl> m_control;
};

TEST_F(WebPagesTest, AddressesAndMessagesReachTheControlPageIntact) {
  makeControl();
  // The line break, both kinds of quote, the backslash and the closing script tag in these strings
  // would each break a script that pasted them in unescaped.
  const QString message = QStringLiteral("The remote server closed the connection prematurely,\nbefore \"the\" reply");
  const QString address = QStringLiteral("http://example.invalid/a'b\"c</script>\\");
  m_control->notifyPageError(message, address, 2, 0);
  const QUrl link(QStringLiteral("http://example.invalid/p?q='x'</script>"));
  m_control->askCanLoadUrl(nullptr, link, QStringLiteral("home"));

  QWebEnginePage* page = m_control->page();
  // One report and one question make 1 + 1 = 2. Both arrive asynchronously, so the page is asked
  // again until it has them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return runScript(page, "errors.length + calls.length").toInt() == 2; }, kWaitMs));
  // The page records address, code, status, message, while notifyPageError takes the message
  // first; the expected list follows the page's order.
  EXPECT_EQ(scriptJson(page, "errors").toVariant(), QVariantList({QVariantList{address, 2, 0, message}}));
  EXPECT_EQ(scriptJson(page, "calls").toVariant(),
            QVariantList({QVariantList{link.toString(), QStringLiteral("home"), 0}}));
}

TEST_F(WebPagesTest, ClickedLinksAreVettedByTheControlPage) {
  makeControl();
  auto view = makeView(QStringLiteral("home"));
  const QUrl links = QUrl::fromLocalFile(m_folder.filePath("links.html"));
  loadAndWait(*view, links);
  QWebEnginePage* control = m_control->page();
  // Counts in the control page, not in the view: that is where the questions are recorded.
  const auto callCount = [&] { return runScript(control, "calls.length").toInt(); };

  // Refused: asked with a target, not followed.
  runScript(view->page(), "document.getElementById('refused').click()");
  ASSERT_TRUE(QTest::qWaitFor([&] { return callCount() == 1; }, kWaitMs));
  // A refusal gives no signal to wait for, so a wrongly followed link gets this long to change the
  // address.
  QTest::qWait(300);
  EXPECT_EQ(view->page()->url(), links);

  // A new window: asked with 0 and never opened, also when allowed.
  runScript(view->page(), "document.getElementById('blank').click()");
  // The address contains "allow", so the page answers true, and the view must still stay on
  // links.html.
  ASSERT_TRUE(QTest::qWaitFor([&] { return callCount() == 2; }, kWaitMs));
  QTest::qWait(300);
  EXPECT_EQ(view->page()->url(), links);

  // Allowed: loads in the view.
  runScript(view->page(), "document.getElementById('allowed').click()");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->page()->url().fileName() == "allowed.html"; }, kWaitMs));

  const QString base = QUrl::fromLocalFile(m_folder.path()).toString() + "/";
  // Exactly three entries, in the order of the clicks, also show that the application's own load
  // of links.html was not put to the control page. The last number is 1 for links followed in the
  // view and 0 for the new window.
  EXPECT_EQ(scriptJson(control, "calls").toVariant(),
            QVariantList({QVariantList{base + "other.html", "home", 1}, QVariantList{base + "allow-new.html", "home", 0},
                          QVariantList{base + "allowed.html", "home", 1}}));
}

// Serves one page with one picture on loopback and keeps every request.
class LoopbackServer : public QTcpServer {
public:
  LoopbackServer() {
    // With no port named, the system picks a free one, which the test reads back from
    // serverPort().
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal may stand for several waiting connections, so the queue is
      // emptied each time.
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          requests << request;
          // The picture gets an empty 404, which is enough: the test needs the request for it, not
          // the image. Any other path gets the page.
          const bool picture = request.startsWith("GET /picture.png");
          const QByteArray body = picture ? QByteArray() : QByteArray("<html><body><img src=\"/picture.png\"></body></html>");
          socket->write("HTTP/1.0 " + QByteArray(picture ? "404 Not Found" : "200 OK") +
                        "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
          // Closes only after the pending bytes are written. With HTTP/1.0 and "Connection:
          // close", the next request comes on a new connection.
          socket->disconnectFromHost();
        });
      }
    });
  }
  QList<QByteArray> requests;
};

TEST_F(WebPagesTest, EveryRequestCarriesTheApplicationHeaders) {
  makeControl();
  auto view = makeView(QStringLiteral("home"));
  LoopbackServer server;
  ASSERT_TRUE(server.isListening());
  loadAndWait(*view, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())));
  // The page and its picture make two; the engine may ask for more, and the loop below checks
  // those as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() >= 2; }, kWaitMs));
  for (const QByteArray& request : server.requests) {
    // Header names may come in any case, so the text is lowered before comparing. The line breaks
    // around each expected header make it match a whole line; the exact case of the user agent is
    // checked at the end.
    const QByteArray text = request.toLower();
    EXPECT_TRUE(text.contains("\r\nx-mtr: true\r\n")) << request.toStdString();
    EXPECT_TRUE(text.contains("\r\nuser-agent: mattora-mtr6pro/600024\r\n")) << request.toStdString();
  }
  EXPECT_EQ(m_control->userAgent(), QByteArray("Mattora-MTR6PRO/600024"));
}

TEST_F(WebPagesTest, AFailedLoadIsReportedOnceWithItsMessage) {
  makeControl();
  auto view = makeView(QStringLiteral("home"));
  // Never loads anything: it is the second living page, which must not report the failure of the
  // first.
  auto help = makeView(QStringLiteral("help"));
  quint16 closedPort = 0;
  {
    // Borrows a free port and gives it back when the block ends, so nothing listens there and the
    // connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
  view->loadUrl(refused, QUrl(), 0);
  QWebEnginePage* control = m_control->page();
  ASSERT_TRUE(QTest::qWaitFor([&] { return runScript(control, "errors.length").toInt() >= 1; }, kWaitMs));
  // Leaves time for a second report to arrive, which the exact comparison below would catch.
  QTest::qWait(500);
  // Each page reports its own failures, so one failure is one report, however
  // many pages are alive.
  EXPECT_EQ(scriptJson(control, "errors").toVariant(),
            QVariantList({QVariantList{refused.toString(), 1, 0, networkErrorMessage(1)}}));
  EXPECT_FALSE(view->isLoadFinished());
}

TEST_F(WebPagesTest, AMissingWebContentFolderStaysALocalAddress) {
  // This file is never written, so the control falls back on its defaults: the page beside the
  // program, and debug off.
  const QString config = m_folder.filePath("none.xml");
  auto control = std::make_shared<MtrWebControl>(QStringLiteral("ControlWrapper"), nullptr, config);
  EXPECT_TRUE(control->controlPageUrl().isLocalFile());
  EXPECT_EQ(control->controlPageUrl().toLocalFile(), QCoreApplication::applicationDirPath() + "/WebContent/control.html");
  EXPECT_FALSE(control->isDebug());
}

TEST_F(WebPagesTest, PageActionsOutsideDebugModeKeepThePageInPlace) {
  for (const QString& debug : {QStringLiteral("0"), QStringLiteral("1")}) {
    SCOPED_TRACE(debug.toStdString());
    makeControl({}, debug);
    auto view = makeView(QStringLiteral("home"));
    loadAndWait(*view, QUrl::fromLocalFile(m_folder.filePath("links.html")));
    // The second load gives the history an entry to go back to, so that staying put with debug "0"
    // means something.
    loadAndWait(*view, QUrl::fromLocalFile(m_folder.filePath("allowed.html")));
    view->webViewWrapper()->SlotTriggerPageAction(QWebEnginePage::Back);
    if (debug == "1") {
      EXPECT_TRUE(QTest::qWaitFor([&] { return view->page()->url().fileName() == "links.html"; }, kWaitMs));
    } else {
      QTest::qWait(500);  // time to go back, were it going
      EXPECT_EQ(view->page()->url().fileName(), "allowed.html");
    }
    // The view goes before the control it was made with, and both go before the next round writes
    // config.xml anew.
    view.reset();
    m_control.reset();
  }
}

TEST_F(WebPagesTest, HomeAndHelpPagesShowAndAct) {
  // Three recent projects, one of them gone.
  QStringList recent;
  // All three paths enter the list but only two files are written, so Home should show two links.
  for (const QString name : {"Wedding Portraits", "missing", "Team Photo 2026"}) {
    const QString path = m_folder.filePath(name + ".mtr6pro");
    if (name != "missing") writeFile(path, "<project/>");
    recent << path;
  }
  Settings::setStringListValue("MRU", "Project", recent);

  makeControl(QUrl::fromLocalFile(QStringLiteral(MATTORA_SOURCE_DIR "/resources/WebContent/control.html")).toString());
  QStringList commands;
  MtrWebAssistant* bridge = m_control->assistant();
  QObject::connect(bridge, &MtrWebAssistant::SignalNewProject, [&] { commands << "new"; });
  QObject::connect(bridge, &MtrWebAssistant::SignalOpenProject, [&](const QString& path) { commands << "open:" + path; });
  auto home = makeView(QStringLiteral("home"));
  auto help = makeView(QStringLiteral("help"));
  home->show();
  help->show();
  // No loadUrl here: announcing the views is enough for the real control page to load Home and
  // Help into them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return home->isLoadFinished() && help->isLoadFinished(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return runScript(home->page(), "document.querySelectorAll('#recent a').length").toInt() == 2; }, kWaitMs));
  // The ids count the links shown, not the stored entries. With "missing" skipped, "Wedding
  // Portraits" is recent0 and "Team Photo 2026", entry 2 of the list, is recent1.
  EXPECT_EQ(runScript(home->page(), "document.getElementById('recent1').title").toString(), recent[2]);
  EXPECT_EQ(runScript(help->page(), "document.querySelectorAll('.toolsets tr').length").toInt(), 11);
  QTest::qWait(500);
  for (WebViewWidget* view : {home.get(), help.get()}) {
    // Drawn in software into the window's own picture: a page drawn through
    // OpenGL would make every frame of its window pass the driver whole.
    ASSERT_TRUE(view->windowHandle());
    EXPECT_EQ(view->windowHandle()->surfaceType(), QSurface::RasterSurface);
    // And drawn at all: the page's text stands on its background.
    const QImage shot = view->grab().toImage();
    QSet<QRgb> colours;
    // Every fourth pixel in both directions is enough: an empty page would give one colour or so,
    // while text with smoothed edges gives many.
    for (int y = 0; y < shot.height(); y += 4) {
      for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8);
  }
  home->grab().save(pageShotPath("home-page.png"));
  help->grab().save(pageShotPath("help-page.png"));

  // A project saved meanwhile is listed when the user comes back to Home:
  // the control page passes the list again in the address's fragment alone.
  const QString saved = m_folder.filePath("Studio Day.mtr6pro");
  writeFile(saved, "<project/>");
  // Four stored entries with one still missing give three links: the saved project becomes recent0
  // and "Team Photo 2026" moves to recent2.
  Settings::setStringListValue("MRU", "Project", QStringList{saved} + recent);
  m_control->announceUserNowViewingScreen(QStringLiteral("home"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return runScript(home->page(), "document.querySelectorAll('#recent a').length").toInt() == 3; }, kWaitMs));
  EXPECT_EQ(runScript(home->page(), "document.getElementById('recent0').title").toString(), saved);
  EXPECT_EQ(runScript(home->page(), "document.querySelectorAll('#recent .empty').length").toInt(), 0);

  for (const char* id : {"recent2", "new", "open"}) runScript(home->page(), QStringLiteral("document.getElementById('%1').click()").arg(id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 3; }, kWaitMs));
  // The commands arrive in the order of the clicks. The "open" button names no project, so its
  // path is empty and the entry is just "open:".
  EXPECT_EQ(commands, QStringList({"open:" + recent[2], "new", "open:"}));
  // The clicks went to the application as commands and did not navigate the view. fileName()
  // leaves out the fragment, which may have changed.
  EXPECT_TRUE(home->page()->url().fileName() == "home.html");
}

}  // namespace

