// libcurl downloads with timeouts, a size cap and cancellation. libcurl and
// the two dozen libraries under it are opened on the first download, not
// at start: most runs never fetch anything, and loading them costs every
// start some milliseconds.
#include "menus/curl_web_client.h"

#include <SDL.h>
#include <curl/curl.h>

#include <mutex>

#include "engine/shared_library.h"

namespace {

// The libcurl calls we make, found in the library once it is open.
struct Curl_Calls {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* curl);
  void (*easy_cleanup)(CURL* curl);
  const char* (*easy_strerror)(CURLcode code);
};

// Opened once, on first use, and initialised there; null when the library
// or one of its calls is missing (then every download fails with a reason).
// The library stays open to the end of the program.
const Curl_Calls* Curl() {
  static Curl_Calls calls;
  static const Curl_Calls* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    // The ABI our header describes; both of Debian's builds carry it.
    void* lib = engine::Open_Shared_Library({"libcurl.so.4", "libcurl-gnutls.so.4"});
    if (!lib) return;
    auto find = [&](auto& call, const char* name) { return engine::Find_Call(lib, call, name); };
    if (find(calls.global_init, "curl_global_init") && find(calls.easy_init, "curl_easy_init") &&
        find(calls.easy_setopt, "curl_easy_setopt") &&
        find(calls.easy_perform, "curl_easy_perform") &&
        find(calls.easy_cleanup, "curl_easy_cleanup") &&
        find(calls.easy_strerror, "curl_easy_strerror") &&
        calls.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
      loaded = &calls;
  });
  return loaded;
}

// Downloads text over HTTP on the calling thread and cleans it for display. Each Download_Text
// call keeps its own Transfer on the stack, which curl hands back to Write_Body and Progress while
// curl_easy_perform runs. The one thing calls share and change is the cancel flag, read before the
// start and again during the transfer. The body passes through Clean_UTF8 only once the whole
// transfer has succeeded.
struct Transfer {
  std::string body;
  size_t cap = 0;
  // Tells a stop at the cap apart from other write errors, which curl reports with the same code.
  bool too_big = false;
  const std::atomic<bool>* cancelled = nullptr;
};

// The size is checked before appending, so the body never exceeds the cap; a body of exactly cap
// bytes is still accepted.
size_t Write_Body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > t->cap) {
    t->too_big = true;
    return 0;  // makes curl stop with a write error
  }
  t->body.append(data, n);
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancelled->load() ? 1 : 0;  // non-zero aborts the transfer
}

bool Web_Scheme(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

Curl_Web_Client::Curl_Web_Client(Limits limits) : limits_(limits) {}

// libcurl stays initialised for the program's life: another client may be
// made later, and the process's end tidies up.
Curl_Web_Client::~Curl_Web_Client() = default;

Web_Result Curl_Web_Client::Download_Text(const std::string& url) {
  Web_Result out;
  if (cancelled_) {
    out.error = "cancelled";
    return out;
  }
  if (!Web_Scheme(url)) {
    out.error = "not a web address: " + url;
    return out;
  }
  const Curl_Calls* c = Curl();
  if (!c) {
    out.error = "libcurl is not installed";
    return out;
  }
  CURL* curl = c->easy_init();
  if (!curl) {
    out.error = "curl_easy_init failed";
    return out;
  }
  Transfer t;
  t.cap = limits_.max_body_bytes;
  t.cancelled = &cancelled_;
  char error[CURL_ERROR_SIZE] = {0};
  c->easy_setopt(curl, CURLOPT_URL, url.c_str());
  c->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: we run on worker threads
  c->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_timeout_ms);
  c->easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits_.total_timeout_ms);
  c->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  c->easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  c->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  c->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // 404 and friends are failures
  c->easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write_Body);
  c->easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  c->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  c->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  c->easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  c->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  c->easy_setopt(curl, CURLOPT_USERAGENT, "BRUMVALE/" BRUMVALE_VERSION);
  CURLcode code = c->easy_perform(curl);
  c->easy_cleanup(curl);
  if (code != CURLE_OK) {
    out.error = t.too_big ? "the answer is too large" : (error[0] ? error : c->easy_strerror(code));
    return out;
  }
  out.ok = true;
  out.text = Clean_UTF8(t.body);
  return out;
}

bool Curl_Web_Client::Open_URL(const std::string& url) {
  // Keeps other schemes, such as file paths, from reaching the system's handlers.
  if (!Web_Scheme(url)) return false;
  return SDL_OpenURL(url.c_str()) == 0;
}

std::string Clean_UTF8(const std::string& bytes) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0, n = bytes.size();
  if (n >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    // Length 0 marks a byte that cannot start a character; the second test catches a sequence cut
    // off by the end of the text.
    bool good = len > 0 && i + len <= n;
    for (size_t k = 1; good && k < len; ++k)
      good = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (good && len > 1) {
      // Refuse overlong forms, surrogates and values past U+10FFFF.
      uint32_t cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      static const uint32_t min_of_len[] = {0, 0, 0x80, 0x800, 0x10000};
      good = cp >= min_of_len[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    // Only one byte is skipped, so a valid character right after a broken one survives. The
    // overlong pair C0 AF decodes to 2F, below the two-byte minimum of 80, and becomes two
    // replacement characters.
    if (!good) {
      out += replacement;
      ++i;
      continue;
    }
    out.append(bytes, i, len);
    i += len;
  }
  return out;
}
