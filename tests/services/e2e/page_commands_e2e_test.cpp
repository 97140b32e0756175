// The page commands in the real application: the web application's page,
// served from the production origin over HTTPS on loopback, calls them
// through the bridge; the save panel is answered the way a person would.
#include "app_session.h"

namespace lindevaart::e2e {
namespace {

constexpr const char* CommandsPage = R"js(
const dir = %DIR%;
const path = (name) => ({ headers: { path: encodeURIComponent(dir + '/' + name) } });
const text = (t) => new TextEncoder().encode(t);
(async () => {
  await step('get_current', () => I.invoke('plugin:deep-link|get_current'));
  await step('json_array', () => I.invoke('plugin:fs|write_file', [104, 105], path('hi.txt')));
  await step('object_body', () => I.invoke('plugin:fs|write_file', { data: [1] }, path('object.txt')));
  await step('no_path', () => I.invoke('plugin:fs|write_file', new Uint8Array([1, 2])));
  const append = (t) => I.invoke('plugin:fs|write_file', text(t),
      { headers: { path: encodeURIComponent(dir + '/log.txt'), options: JSON.stringify({ append: true }) } });
  // Raw bodies around the sizes at which the native side reads in pieces.
  await step('raw_sizes', async () => {
    for (const size of %SIZES%) {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; ++i) bytes[i] = (i * 7 + size) & 255;
      await I.invoke('plugin:fs|write_file', bytes, path('size-' + size + '.bin'));
    }
  });
  await step('append_1', () => append('een'));
  await step('append_2', () => append('twee'));
  await step('write_read_only', async () => {
    const rid = await I.invoke('plugin:fs|open', { path: dir + '/hi.txt' });
    return I.invoke('plugin:fs|write', { rid, data: [120] });
  });
  await step('write_unknown', () => I.invoke('plugin:fs|write', { rid: 4242, data: [1] }));
  await step('open_url_https', () => I.invoke('plugin:opener|open_url', { url: 'https://example.org/pad?x=1' }));
  await step('open_url_file', () => I.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }));
  await step('open_url_script', () => I.invoke('plugin:opener|open_url', { url: 'javascript:alert(1)' }));
  await step('reveal_missing', () =>
      I.invoke('plugin:opener|reveal_item_in_dir', { paths: [dir + '/bestaat-niet.txt'] }));
  await step('save_cancel', () => I.invoke('plugin:dialog|save', { options: { title: 'Annuleren e2e' } }));
  await step('save_and_write', async () => {
    const chosen = await I.invoke('plugin:dialog|save',
        { options: { title: 'Opslaan als e2e', defaultPath: dir + '/voorstel.txt' } });
    await I.invoke('plugin:fs|write_file', text('opgeslagen'),
                   { headers: { path: encodeURIComponent(chosen) } });
    return chosen;
  });
  await report({ name: 'done' });
})();
)js";

// Raw body sizes around the first read and the pieces in which the native
// side reads bodies.
constexpr std::size_t RawSizes[] = {16383, 16384, 16385, 65535, 65536, 65537, 3 * 65536,
                                    (1 << 20) + 7};

// Builds the JSON array that takes the place of "%SIZES%" (seven characters long), for example
// "[16383,16384,...]". A comma goes before every number except the first, because the string then
// holds only "[" and has size 1. "%DIR%" is left in place for AppSession to replace.
std::string commands_page() {
  std::string sizes = "[";
  for (const std::size_t size : RawSizes) sizes += (sizes.size() > 1 ? "," : "") + std::to_string(size);
  std::string page = CommandsPage;
  page.replace(page.find("%SIZES%"), 7, sizes + "]");
  return page;
}

// Reads the whole file as bytes; a file that does not exist gives an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds the panel by its title, gives it the focus and types as a person.
void answer_panel(const std::string& title, const std::vector<std::vector<std::string>>& keys) {
  // The title is anchored with ^ and $ because windows_named takes a regular expression.
  const auto found = AppSession::windows_named("^" + title + "$", 30s);
  // A fatal assertion in this helper ends only the helper, so the test goes on and then fails at
  // its own waits for reports.
  ASSERT_FALSE(found.empty()) << "no panel titled " << title;
  output_of({"xdotool", "windowactivate", "--sync", found[0]});
  // Each inner vector holds one xdotool command without the program name, for example {"key",
  // "Escape"}; the commands run in order, each to its end.
  for (auto command : keys) {
    command.insert(command.begin(), "xdotool");
    output_of(command);
  }
}

// The page runs its steps one after another, and each dialog step waits for its panel to be
// answered. The panels are therefore answered in page order: the cancel panel first, then the save
// panel.
TEST(PageCommandsE2E, FromTheProductionOrigin) {
  AppSession session(commands_page());
  Process& app = session.launch();
  const Reports reports = session.reports();

  answer_panel("Annuleren e2e", {{"key", "Escape"}});
  // ctrl+a selects the proposed name "voorstel.txt" and the typed name replaces it, so the chosen
  // path becomes the test folder followed by "/gekozen.txt".
  answer_panel("Opslaan als e2e", {{"key", "ctrl+a"}, {"type", "gekozen.txt"}, {"key", "Return"}});
  ASSERT_TRUE(reports.wait_for("done", 60s)) << "the page did not finish";

  // The page awaits each report before its next step, so once "done" has arrived the earlier
  // reports are expected to be present already. The one-second wait only allows for a short lag,
  // and the dereference relies on the report being found.
  auto result = [&](const std::string& name) { return *reports.wait_for(name, 1s); };
  auto ok = [&](const std::string& name) {
    const Json r = result(name);
    EXPECT_TRUE(r.value("ok", false)) << name << ": " << r.dump();
    // A missing "value" gives JSON null, the same as a step whose function answered undefined.
    return r.value("value", Json());
  };
  auto error = [&](const std::string& name) {
    const Json r = result(name);
    EXPECT_FALSE(r.value("ok", true)) << name << ": " << r.dump();
    return r.value("error", std::string());
  };
  const std::string dir = session.files().string();

  // Launched without a link, get_current answers null.
  EXPECT_EQ(ok("get_current"), Json());
  EXPECT_EQ(ok("json_array"), Json());
  // The JSON array [104, 105] is written as the bytes of "hi".
  EXPECT_EQ(read(dir + "/hi.txt"), "hi");
  EXPECT_EQ(error("object_body"), "unexpected invoke body");
  // A refused body leaves no file behind.
  EXPECT_FALSE(fs::exists(dir + "/object.txt"));
  EXPECT_EQ(error("no_path"), "missing file path");
  ok("raw_sizes");
  // Each file is compared with the page's pattern, (i * 7 + size) & 255. The pattern depends on
  // both position and size, so a piece that is lost, repeated or moved changes the bytes. For size
  // 16384, byte 0 is 16384 & 255 = 0 and byte 1 is 7.
  for (const std::size_t size : RawSizes) {
    std::string expected(size, '\0');
    for (std::size_t i = 0; i < size; ++i) expected[i] = static_cast<char>((i * 7 + size) & 255);
    EXPECT_TRUE(read(dir + "/size-" + std::to_string(size) + ".bin") == expected) << size;
  }
  ok("append_1");
  ok("append_2");
  // The two appends land in order and neither replaces the file.
  EXPECT_EQ(read(dir + "/log.txt"), "eentwee");
  // rfind(prefix, 0) == 0 checks only that the error starts with the prefix, because the system's
  // message that follows is not fixed here.
  EXPECT_EQ(error("write_read_only").rfind("failed to write bytes to file with error: ", 0), 0u);
  // The failed write through the read-only handle left hi.txt as it was.
  EXPECT_EQ(read(dir + "/hi.txt"), "hi");
  EXPECT_EQ(error("write_unknown"), "The resource id 4242 is invalid.");

  EXPECT_EQ(ok("open_url_https"), Json());
  // The recorder runs as a separate process, so its record of the URL is polled for.
  EXPECT_TRUE(eventually([&] { return !session.opened().empty(); }))
      << "the default handler was not started";
  // Exactly one URL was recorded, the https one; the refused file and javascript URLs reached no
  // handler.
  EXPECT_EQ(session.opened(), std::vector<std::string>{"https://example.org/pad?x=1"});
  EXPECT_EQ(error("open_url_file"), "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(error("open_url_script"), "Not allowed to open url javascript:alert(1)");
  // The error is the system's text alone, without the path.
  EXPECT_EQ(error("reveal_missing"), "No such file or directory");

  // A cancelled save panel answers null rather than an error.
  EXPECT_EQ(ok("save_cancel"), Json());
  // The chosen path is then writable by the page, and its content is checked on the next line.
  EXPECT_EQ(ok("save_and_write"), Json(dir + "/gekozen.txt"));
  EXPECT_EQ(read(dir + "/gekozen.txt"), "opgeslagen");
  EXPECT_TRUE(app.running());
}

constexpr const char* LocalContentPage = R"js(
(async () => {
  const urls = ['zelto://localhost', 'zelto://localhost/', 'zelto://localhost/index.html',
                'zelto://localhost/some/route?x=1#top', 'zelto://localhost/logo.svg',
                'zelto://localhost/%69ndex.html'];
  for (const url of urls) {
    await step(url, async () => {
      const response = await fetch(url);
      return { status: response.status, type: response.headers.get('content-type'),
               body: await response.text() };
    });
  }
  await report({ name: 'done' });
})();
)js";

// The expected body is the same HTML page for every URL, including logo.svg, whose content type
// differs; "%69" is the percent escape of "i", so the last URL names index.html.
TEST(LocalContentE2E, TheProductionPageReadsTheEmbeddedPageAcrossOrigins) {
  AppSession session(LocalContentPage);
  session.launch();
  const Reports reports = session.reports();
  ASSERT_TRUE(reports.wait_for("done", 60s));
  const std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Lindevaart</title></head>\n"
      "<body><p>Lindevaart wordt geladen\u2026</p></body></html>\n";
  // A cross-origin read succeeds only when "Access-Control-Allow-Origin"
  // names the page's origin.
  for (const auto& [url, type] : std::vector<std::pair<std::string, std::string>>{
           {"zelto://localhost", "text/html"},
           {"zelto://localhost/", "text/html"},
           {"zelto://localhost/index.html", "text/html"},
           {"zelto://localhost/some/route?x=1#top", "text/html"},
           {"zelto://localhost/logo.svg", "image/svg+xml"},
           {"zelto://localhost/%69ndex.html", "text/html"}}) {
    // The dereference relies on "done" having arrived above, after every URL's step had been
    // reported.
    const Json r = *reports.wait_for(url, 1s);
    ASSERT_TRUE(r.value("ok", false)) << url << ": " << r.dump();
    EXPECT_EQ(r["value"]["status"], 200) << url;
    EXPECT_EQ(r["value"]["type"], type) << url;
    EXPECT_EQ(r["value"]["body"], page) << url;
  }
}

}  // namespace
}  // namespace lindevaart::e2e
