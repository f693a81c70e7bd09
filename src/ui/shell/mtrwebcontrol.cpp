/*
 * Runs the hidden control page: sets up the web profile, the page and the script channel, loads
 * the page from a configured address or the local content folder, and tells the page's own script
 * about failed loads. The constructor's order matters: the config file is read first, then come
 * the profile, the page on it and the channel, and the load starts after these. Calls to the page
 * are scripts that test for window.control and its function first; calls from the page arrive
 * through the assistant. A failed load goes through networkErrorCode and networkErrorMessage to
 * notifyPageError.
 */
#include "ui/shell/mtrwebcontrol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QXmlStreamReader>

#include "ui/base/paths.h"
#include "ui/shell/mtrwebassistant.h"
#include "ui/shell/webpage.h"
#include "ui/shell/webviewwrapper.h"

namespace mtr::ui::common {

namespace {

// Every request of every page tells the server that it comes from the
// application, sub-requests included.
class MtrRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Adds the header and nothing else: no request is blocked or redirected here.
    info.setHttpHeader(QByteArrayLiteral("X-Mtr"), QByteArrayLiteral("true"));
  }
};

// A value inside a script: as JSON, so that quotes, backslashes, line
// breaks and "</script>" in addresses and messages stay data.
QString scriptString(const QString& text) {
  // JSON text is built from an array or object, so the string is wrapped in an array and the
  // brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b". The result brings its own
  // quotes, so script templates must not add any.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString webChannelScript() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  // An empty script is the answer when the resource can't be opened; the page then loads without
  // the channel's client code.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Chromium's network error numbers (net/base/net_error_list.h) that have a
// counterpart among QNetworkReply's codes.
int connectionErrorCode(int chromiumError) {
  // The listed cases win over the ranges under default. So -109, -111 and -115 keep their own
  // codes although they lie between -107 and -117, while -107 itself falls to the range and gives
  // 6.
  switch (chromiumError) {
    case -3: return 0;                           // ERR_ABORTED: cancelled, not reported
    case -102: return 1;                         // ERR_CONNECTION_REFUSED
    case -100: case -101: case -324: return 2;   // closed, reset, empty response
    case -105: case -137: return 3;              // name not resolved
    case -109: case -106: case -104: return 3;   // address unreachable, disconnected, connect failed
    case -7: case -118: return 4;                // timed out
    case -130: case -111: return 101;            // proxy connection failed, tunnel failed
    case -115: case -127: return 105;            // proxy authentication
    case -336: return 103;                       // proxy host name not resolved
    case -301: return 301;                       // unknown URL scheme
    case -10: return 201;                        // access denied
    case -320: case -321: case -337: return 399;  // invalid or unexpected response
    case -6: return 203;                         // file not found
    default:
      // The SSL and certificate blocks of Chromium's table.
      if (chromiumError <= -107 && chromiumError >= -117) return 6;
      // For example -201 gives 6, while -300 misses both ranges and gives 99.
      if (chromiumError <= -200 && chromiumError >= -299) return 6;
      return 99;
  }
}

int httpStatusErrorCode(int status) {
  switch (status) {
    case 401: return 204;
    case 403: return 201;
    case 404: return 203;
    case 405: return 202;
    case 407: return 105;
    // Other failures share one code, so 500 gives 299; a status below 400 counts as no error.
    default: return status >= 400 ? 299 : 0;
  }
}

}  // namespace

QString webConfigFilePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/config.xml"); }

// Returns an empty string for a missing file, an unreadable one or an absent key, so a caller
// can't tell these apart. The reading runs on to the end of the file or the first XML error, so
// when a key occurs twice the later value wins.
QString readWebConfigValue(const QString& filePath, const QString& key) {
  QFile file(filePath);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
  QString value;
  QXmlStreamReader reader(&file);
  while (!reader.atEnd() && !reader.hasError()) {
    reader.readNext();
    // The root element is passed over by name, because reading its text would skip the children
    // that hold the values.
    if (reader.isStartElement() && reader.name() != QLatin1String("config") && reader.name() == key)
      value = reader.readElementText(QXmlStreamReader::SkipChildElements);
  }
  return value;
}

bool webConfigDebug(const QString& filePath) {
  const QString value = readWebConfigValue(filePath, QStringLiteral("debug"));
  // The value must be a number: "1" turns debugging on, while "0" and words such as "true", which
  // toInt() reads as 0, leave it off.
  return !value.isEmpty() && value.trimmed().toInt() != 0;
}

// Zero means that there is nothing to report, which covers loads that did not fail as well as
// failures that are left out on purpose.
int networkErrorCode(const QWebEngineLoadingInfo& info) {
  if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return 0;
  const QUrl url = info.url();
  // Failures of built-in resources and of addresses without a scheme, the empty one included, are
  // not network errors.
  if (url.isRelative() || url.scheme() == QLatin1String("qrc")) return 0;
  switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::NoErrorDomain: return 0;
    case QWebEngineLoadingInfo::CertificateErrorDomain: return 6;
    // The error code in this domain is the HTTP status itself, so 404 becomes 203.
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: return httpStatusErrorCode(info.errorCode());
    case QWebEngineLoadingInfo::InternalErrorDomain:
      // A navigation the application refused (a vetted link) ends as an
      // internal "blocked" error; it is no failure of the network.
      if (info.errorCode() == -3 || info.errorCode() == -20 || info.errorCode() == -27) return 0;
      return connectionErrorCode(info.errorCode());
    default: return connectionErrorCode(info.errorCode());
  }
}

// Takes the codes made by networkErrorCode, not Chromium's numbers. A code without a case, 0
// included, gets the default text, so callers should sort out 0 first.
QString networkErrorMessage(int code) {
  const char* text = nullptr;
  switch (code) {
    case 1: text = QT_TRANSLATE_NOOP("MtrWebControl", "The remote server refused the connection (the server is not accepting requests)."); break;
    case 2: text = QT_TRANSLATE_NOOP("MtrWebControl", "The remote server closed the connection prematurely,\nbefore the entire reply was received and processed."); break;
    case 3: text = QT_TRANSLATE_NOOP("MtrWebControl", "Connection failed. Please check your network settings."); break;
    case 4: text = QT_TRANSLATE_NOOP("MtrWebControl", "The connection to the remote server timed out."); break;
    case 6: text = QT_TRANSLATE_NOOP("MtrWebControl", "The SSL/TLS handshake failed and the encrypted channel could not be established."); break;
    case 99: text = QT_TRANSLATE_NOOP("MtrWebControl", "An unknown network-related error was detected."); break;
    case 101: text = QT_TRANSLATE_NOOP("MtrWebControl", "The connection to the proxy server was refused."); break;
    case 102: text = QT_TRANSLATE_NOOP("MtrWebControl", "The proxy server closed the connection prematurely,\n before the entire reply was received and processed."); break;
    case 103: text = QT_TRANSLATE_NOOP("MtrWebControl", "The proxy host name was not found (invalid proxy hostname)."); break;
    case 104: text = QT_TRANSLATE_NOOP("MtrWebControl", "The connection to the proxy timed out or the proxy did not reply in time\n to the request sent."); break;
    case 105: text = QT_TRANSLATE_NOOP("MtrWebControl", "The proxy requires authentication in order to honour the request but did not\n accept any credentials offered (if any)."); break;
    case 199: text = QT_TRANSLATE_NOOP("MtrWebControl", "An unknown proxy-related error was detected."); break;
    case 201: text = QT_TRANSLATE_NOOP("MtrWebControl", "The access to the remote content was denied."); break;
    case 202: text = QT_TRANSLATE_NOOP("MtrWebControl", "The operation requested on the remote content is not permitted."); break;
    case 203: text = QT_TRANSLATE_NOOP("MtrWebControl", "The remote content was not found at the server."); break;
    case 204: text = QT_TRANSLATE_NOOP("MtrWebControl", "The remote server requires authentication to serve the content but the\n credentials provided were not accepted."); break;
    case 205: text = QT_TRANSLATE_NOOP("MtrWebControl", "The request needed to be sent again, but this failed for example because\n the upload data could not be read a second time."); break;
    case 299: text = QT_TRANSLATE_NOOP("MtrWebControl", "An unknown error related to the remote content was detected."); break;
    case 301: text = QT_TRANSLATE_NOOP("MtrWebControl", "The Network Access API cannot honor the request because the protocol is not known."); break;
    case 302: text = QT_TRANSLATE_NOOP("MtrWebControl", "The requested operation is invalid for this protocol."); break;
    case 399: text = QT_TRANSLATE_NOOP("MtrWebControl", "A breakdown in protocol was detected (parsing error, invalid or unexpected responses, etc.)."); break;
    default: text = QT_TRANSLATE_NOOP("MtrWebControl", "Upload network error"); break;
  }
  // The context must be the same as in the QT_TRANSLATE_NOOP marks above, or the translation is
  // not found.
  return QCoreApplication::translate("MtrWebControl", text);
}

// Applies to the whole process and has to happen before the first Qt Quick window is made, since
// the graphics interface can't be changed afterwards.
void drawPagesInSoftware() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

struct MtrWebControl::MtrWebControlImpl {
  // Declared first so that it goes last: the pages must be gone before
  // their profile.
  std::unique_ptr<QWebEngineProfile> profile;
  // The profile uses the interceptor without owning it, so it is held here.
  std::unique_ptr<MtrRequestInterceptor> interceptor;
  // The view belongs to the widget tree and the page goes with the view. The destructor sets both
  // pointers to null, and the methods that talk to the page test for that.
  QWebEngineView* view = nullptr;
  WebPage* page = nullptr;
  QWebChannel* channel = nullptr;
  std::shared_ptr<MtrWebAssistant> assistant;
  std::shared_ptr<WebViewWrapper> wrapper;
  bool debug = false;
  QString webControlUrl;
  QUrl controlPageUrl;
  QByteArray userAgent;
};

MtrWebControl::MtrWebControl(const QString& name, QWidget* parent, const QString& configFile)
    : AbstractWebWidget(parent), d(std::make_unique<MtrWebControlImpl>()) {
  // Comes before the web view is created, because the view brings up Qt Quick.
  drawPagesInSoftware();
  setObjectName(QStringLiteral("MtrWebControl"));
  // Its own title: the engine may give the hidden window a native handle,
  // and it must never pass for the main window.
  setWindowTitle(tr("Page Control"));
  // Needed this early because the user agent below is put together from its program code and
  // version.
  d->assistant = std::make_shared<MtrWebAssistant>(this);
  d->wrapper = std::make_shared<WebViewWrapper>(name, this);
  // The config file is read here and not again, so a change in it takes effect with the next
  // control.
  d->debug = webConfigDebug(configFile);
  d->webControlUrl = readWebConfigValue(configFile, QStringLiteral("webControlUrl")).trimmed();
  // With the version text "6.1.2" this gives "Mattora-MTR6PRO/612", as getProgramVersion() drops
  // the dots.
  d->userAgent = QStringLiteral("Mattora-%1/%2")
                     .arg(d->assistant->getProgramCode(), d->assistant->getProgramVersion())
                     .toUtf8();

  // One named profile on disk: its cache and storage stay between runs in
  // the web cache folder.
  const QString cacheFolder = webCacheFolder();
  d->profile = std::make_unique<QWebEngineProfile>(QStringLiteral("Pages"));
  // Without a cache folder the profile keeps the engine's default locations.
  if (!cacheFolder.isEmpty()) {
    d->profile->setPersistentStoragePath(cacheFolder);
    d->profile->setCachePath(cacheFolder);
  }
  d->profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  d->profile->setHttpUserAgent(QString::fromUtf8(d->userAgent));
  d->interceptor = std::make_unique<MtrRequestInterceptor>();
  d->profile->setUrlRequestInterceptor(d->interceptor.get());

  d->view = new QWebEngineView(this);
  d->page = new WebPage(d->profile.get(), d->view);
  attachPage(d->view, d->page, d->wrapper.get(), d->debug);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(d->view);
  resize(800, 600);

  // The bridge: qwebchannel.js before any page script, and the two window
  // objects of the control page.
  QWebEngineScript channelScript;
  channelScript.setName(QStringLiteral("qwebchannel"));
  channelScript.setSourceCode(webChannelScript());
  // Document creation comes before the page's own scripts run, and the main world is the one they
  // share; in another world they would not see the channel's client class.
  channelScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
  channelScript.setWorldId(QWebEngineScript::MainWorld);
  channelScript.setRunsOnSubFrames(false);
  d->page->scripts().insert(channelScript);
  d->channel = new QWebChannel(this);
  // The names are those under which script finds the objects, so renaming one breaks the control
  // page. The channel does not take ownership; assistant and wrapper stay with the shared
  // pointers.
  d->channel->registerObject(QStringLiteral("MtrApplication"), d->assistant.get());
  d->channel->registerObject(QStringLiteral("WebControlWrapper"), d->wrapper.get());
  d->page->setWebChannel(d->channel);

  // Connected before the load below, so that a failure of the very first load is reported too.
  connect(d->page, &QWebEnginePage::loadingChanged, this, &MtrWebControl::reportLoading);

  // A configured address replaces the local page altogether; the content folder is then not looked
  // up.
  if (!d->webControlUrl.isEmpty()) {
    d->controlPageUrl = QUrl(d->webControlUrl);
  } else {
    // The file name is appended directly to this folder, so its path has to end in a separator.
    // When the folder is missing, the address still points to where the page belongs beside the
    // executable, and the load fails like any other.
    const QString folder = contentFolderPath(WebContentFolder);
    QString executable;
    executableFolderPath(executable);
    if (folder.isEmpty())
      qWarning() << "The web-content folder is missing:" << QDir(executable).filePath(QStringLiteral("WebContent"));
    // Always a local file: a bare name would be taken for a host on the
    // network.
    d->controlPageUrl = QUrl::fromLocalFile(
        (folder.isEmpty() ? executable + QStringLiteral("/WebContent/") : QDir::fromNativeSeparators(folder)) +
        QStringLiteral("control.html"));
  }
  // Only starts the load. The page's script can answer no sooner than the event loop runs, so the
  // connection made after this line is still in time for its ready signal.
  loadUrl(d->controlPageUrl, QUrl(), 0);

  connect(d->assistant.get(), &MtrWebAssistant::SignalControlIsReady, this, &MtrWebControl::SignalControlIsReady);
}

// The view and page go first, while the objects that the channel offers to script still exist.
// Wrapper and assistant follow, and the profile goes last, with the private data after this body.
MtrWebControl::~MtrWebControl() {
  delete d->view;  // with its page, before the profile
  d->view = nullptr;
  d->page = nullptr;
  d->wrapper.reset();
  d->assistant.reset();
}

WebViewWrapper* MtrWebControl::webViewWrapper() { return d->wrapper.get(); }

// The second and third arguments have no effect here. An invalid address is ignored and the
// current page stays.
void MtrWebControl::loadUrl(const QUrl& url, const QUrl&, int) {
  if (!url.isValid() || !d->page) return;
  d->page->load(url);
}

void MtrWebControl::showWebControl() { show(); }

WebPage* MtrWebControl::page() const { return d->page; }

QUrl MtrWebControl::controlPageUrl() const { return d->controlPageUrl; }

MtrWebAssistant* MtrWebControl::assistant() const { return d->assistant.get(); }

// True from the page's first report on; nothing sets it back, not even loading another page.
bool MtrWebControl::isControlReady() const { return d->assistant->isControlReady(); }

bool MtrWebControl::isDebug() const { return d->debug; }

void MtrWebControl::connectToMainWindow(QWidget* window) { d->assistant->setMainWindow(window); }

// This and the next two announcements are emitted by the assistant because it is the object
// registered with the channel, which is how the control page's script can receive them.
void MtrWebControl::announceWebViewConstructed(const QString& name, QObject* wrapper) {
  emit d->assistant->SignalWebViewConstructed(name, wrapper);
}

void MtrWebControl::announceWebViewDestroyed(const QString& name) {
  emit d->assistant->SignalWebViewDestroyed(name);
}

void MtrWebControl::announceUserNowViewingScreen(const QString& name) {
  emit d->assistant->SignalUserNowViewingScreen(name);
}

// Remains owned by the control, so a page built on it elsewhere must be destroyed before the
// control is.
QWebEngineProfile* MtrWebControl::profile() const { return d->profile.get(); }

QByteArray MtrWebControl::userAgent() const { return d->userAgent; }

// Asks the control page whether an address may be loaded and loads it into the target if so. The
// answer comes later, through the callback. Without the script function the answer is false, so
// nothing loads until the control page has defined it.
void MtrWebControl::askCanLoadUrl(QWebEnginePage* target, const QUrl& url, const QString& viewName) {
  if (!d->page) return;
  // The three values go into one arg() call, which fills the places in a single pass. With chained
  // calls, a "%20" inside the address would itself be taken for a place to fill.
  const QString script =
      QStringLiteral(
          "(window.control && window.control.canLoadUrl) ? !!window.control.canLoadUrl(%1, %2, %3) : false")
          .arg(scriptString(url.toString()), scriptString(viewName), QString::number(target ? 1 : 0));
  // The target may be destroyed before the answer arrives; the guarded pointer is then null and
  // the load is dropped.
  QPointer<QWebEnginePage> frame(target);
  d->page->runJavaScript(script, [frame, url](const QVariant& result) {
    if (result.toBool() && frame) frame->load(url);
  });
}

// The script function takes address, code, status and message, an order different from this
// method's own parameters.
void MtrWebControl::notifyPageError(const QString& message, const QString& url, int errorCode, int httpStatus) {
  if (!d->page) return;
  d->page->runJavaScript(
      QStringLiteral("if (window.control && window.control.notifyError) {window.control.notifyError(%1, %2, %3, %4);}")
          .arg(scriptString(url), QString::number(errorCode), QString::number(httpStatus), scriptString(message)));
}

// Called at each stage of a load, not just at its end; code 0 filters out the stages without a
// failure.
void MtrWebControl::reportLoading(const QWebEngineLoadingInfo& info) {
  const int code = networkErrorCode(info);
  if (code == 0) return;
  // The status is passed on only where the server answered with one: a 404 reports code 203 with
  // status 404, a refused connection code 1 with status 0.
  const int status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0;
  notifyPageError(networkErrorMessage(code), info.url().toString(), code, status);
}

}  // namespace mtr::ui::common
