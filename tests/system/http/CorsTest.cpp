// --cors with a real browser: a page of another origin (a server of the test's own on another
// port) draws the snapshot and the stream into a canvas and reads its pixels. With the page's
// origin allowed it reads the card; without, the browser refuses, which shows that the header is
// what lets it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/system/http/HttpExchange.h"
#include "tests/system/http/PageServer.h"
#include "tests/system/http/PasswordFile.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/options/HeadlessProgram.h"

namespace zv::test {
namespace {

constexpr const char* kSnapshotPath = "/s.jpg";

// The page takes the stream's port and what to try from its query. Each probe draws a picture
// into a 640 x 400 canvas and reads four points, one in each quadrant of the card's ground:
// black, white, white, black. A probe ends as those four tones, "error" when the picture does
// not load, or the name of the exception getImageData throws (SecurityError for a canvas the
// picture tainted). "images" loads the snapshot and the stream into <img crossorigin>; "fetch"
// requests the snapshot with credentials in an Authorization field, which the browser first
// asks the server about with a preflight, and draws the picture it gets. When every probe has
// ended, the results go into the element #result as "name=result;" each, in the order started.
constexpr const char* kProbePage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="result"></pre><script>
const query = new URLSearchParams(location.search);
const base = 'http://127.0.0.1:' + query.get('port');
const names = [];
const results = {};
function finish(name, text) {
  results[name] = text;
  if (Object.keys(results).length === names.length) {
    document.getElementById('result').textContent =
        names.map(n => n + '=' + results[n] + ';').join('');
  }
}
function tone(value) { return value < 64 ? 'black' : value > 192 ? 'white' : String(value); }
function read(name, picture) {
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 400;
  const context = canvas.getContext('2d');
  context.drawImage(picture, 0, 0);
  try {
    const points = [[100, 100], [540, 100], [100, 300], [540, 300]];
    finish(name, points.map(([x, y]) => tone(context.getImageData(x, y, 1, 1).data[0])).join(','));
  } catch (e) {
    finish(name, e.name);
  }
}
function image(name, path) {
  names.push(name);
  const img = new Image();
  img.crossOrigin = 'anonymous';
  img.onload = () => read(name, img);
  img.onerror = () => finish(name, 'error');
  img.src = base + path;
  document.body.appendChild(img);
}
// Synchronous, so that the request ends before the page's load event, when Chromium dumps the
// page; the picture then loads from its bytes, which the load event waits for too.
function fetched(name, path, authorization) {
  names.push(name);
  const request = new XMLHttpRequest();
  request.open('GET', base + path, false);
  request.setRequestHeader('Authorization', authorization);
  request.overrideMimeType('text/plain; charset=x-user-defined');
  try {
    request.send();
  } catch (e) {
    finish(name, 'error');
    return;
  }
  if (request.status !== 200) {
    finish(name, 'error');
    return;
  }
  const text = request.responseText;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  const img = new Image();
  img.onload = () => read(name, img);
  img.onerror = () => finish(name, 'error');
  img.src = URL.createObjectURL(new Blob([bytes], {type: 'image/jpeg'}));
  document.body.appendChild(img);
}
if (query.get('probes') === 'images') {
  image('snapshot', query.get('snapshot'));
  image('stream', '/');
} else {
  fetched('fetched', query.get('snapshot'), query.get('authorization'));
}
</script></body></html>
)html";

enum class Origin { Allowed, NotAllowed };
enum class Probes { Images, FetchWithCredentials };

struct CorsCase {
  const char* name;
  Origin origin;
  Probes probes;
  std::string result;
};

void PrintTo(const CorsCase& cors, std::ostream* out) { *out << cors.name; }

constexpr const char* kCard = "black,white,white,black";

class CrossOriginPage : public ::testing::TestWithParam<CorsCase> {};

// The text of #result in the page as Chromium dumped it; nothing if it is not there.
std::optional<std::string> ResultIn(const std::string& dom) {
  constexpr std::string_view kStart = "<pre id=\"result\">";
  const std::size_t start = dom.find(kStart);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = dom.find("</pre>", start);
  if (end == std::string::npos) return std::nullopt;
  return dom.substr(start + kStart.size(), end - start - kStart.size());
}

TEST_P(CrossOriginPage, ReadsThePixelsOnlyWhenItsOriginIsAllowed) {
  const CorsCase& cors = GetParam();
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const PageServer pages(std::map<std::string, std::string>{{"/probe.html", kProbePage}});
  ASSERT_NE(pages.Port(), 0);

  std::vector<std::string> options{"--snapshot", kSnapshotPath};
  if (cors.origin == Origin::Allowed) {
    options.insert(options.end(), {"--cors", pages.Origin()});
  }
  if (cors.probes == Probes::FetchWithCredentials) {
    const PasswordFile passwords = MakePasswordFile(directory.Path());
    ASSERT_FALSE(passwords.path.empty()) << passwords.problem;
    options.insert(options.end(), {"--auth-file", passwords.path.string()});
  }
  const HeadlessProgram program(ZV_PROGRAM, options);
  ASSERT_NE(program.Port(), 0) << "no address line: " << program.Line();

  // The Authorization value has a space, which a query writes as "+".
  std::string authorization(kGoodAuthorization);
  authorization.replace(authorization.find(' '), 1, "+");
  const std::string pageUrl = pages.Origin() +
                              "/probe.html?port=" + std::to_string(program.Port()) +
                              "&snapshot=" + kSnapshotPath + "&authorization=" + authorization +
                              "&probes=" + (cors.probes == Probes::Images ? "images" : "fetch");
  const ProcessResult browser =
      RunHeadlessChromium(directory.Path() / "profile", {"--dump-dom", pageUrl});
  ASSERT_TRUE(browser.started) << "chromium is not installed";
  ASSERT_FALSE(browser.timedOut) << browser.err;
  EXPECT_EQ(browser.exitCode, 0) << browser.err;
  EXPECT_EQ(ResultIn(browser.out), cors.result) << browser.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossOriginPage,
    ::testing::Values(
        CorsCase{"ImagesOfAnAllowedOrigin", Origin::Allowed, Probes::Images,
                 std::string("snapshot=") + kCard + ";stream=" + kCard + ";"},
        // An <img crossorigin> whose response does not allow the page's origin fails to load.
        CorsCase{"ImagesOfAnotherOrigin", Origin::NotAllowed, Probes::Images,
                 "snapshot=error;stream=error;"},
        CorsCase{"FetchWithCredentialsOfAnAllowedOrigin", Origin::Allowed,
                 Probes::FetchWithCredentials, std::string("fetched=") + kCard + ";"},
        CorsCase{"FetchWithCredentialsOfAnotherOrigin", Origin::NotAllowed,
                 Probes::FetchWithCredentials, "fetched=error;"}),
    [](const ::testing::TestParamInfo<CorsCase>& info) { return info.param.name; });

// The preflight a browser sends before such a fetch, on the wire: 204, the origin allowed, the
// methods and the Authorization field allowed, and no credentials asked for.
TEST(Preflight, IsAnsweredWithoutCredentials) {
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const PasswordFile passwords = MakePasswordFile(directory.Path());
  ASSERT_FALSE(passwords.path.empty()) << passwords.problem;
  const std::string origin = "http://127.0.0.1:1";
  const HeadlessProgram program(ZV_PROGRAM,
                                {"--cors", origin, "--auth-file", passwords.path.string()});
  ASSERT_NE(program.Port(), 0) << "no address line: " << program.Line();

  const HttpResponse response = Exchange(
      program.Port(), RequestHead("OPTIONS", "/",
                                  "Origin: " + origin +
                                      "\r\nAccess-Control-Request-Method: GET\r\n"
                                      "Access-Control-Request-Headers: authorization\r\n"));
  EXPECT_EQ(response.problem, "");
  EXPECT_EQ(response.status, 204) << response.head;
  EXPECT_EQ(response.Field("Access-Control-Allow-Origin"), origin);
  EXPECT_EQ(response.Field("Access-Control-Allow-Headers"), "Authorization");
  EXPECT_NE(response.Field("Access-Control-Allow-Methods").value_or("").find("GET"),
            std::string::npos);
  EXPECT_EQ(response.Field("WWW-Authenticate"), std::nullopt);
  EXPECT_EQ(response.body, "");
}

}  // namespace
}  // namespace zv::test
