// The news over real HTTP: the libcurl client against a tiny server that the
// test runs on 127.0.0.1, serving files, garbage, errors, or nothing at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "menu_world.h"
#include "menus/curl_web_client.h"

namespace {

// A one-thread HTTP/1.0 server. It stops when destroyed, and by itself after
// `lifetime` at the latest, so a broken test cannot leave it running.
class Local_HTTP_Server {
 public:
  // serve answers from files, silent accepts and never replies, garbage sends bytes that are not
  // valid UTF-8, and huge sends a body of 1 MiB.
  enum class Mode { serve, silent, garbage, huge };
  std::map<std::string, std::string> files;  // path -> body (set before Start)
  // The server thread reads this without a lock, so it too is set before Start.
  Mode mode = Mode::serve;

  ~Local_HTTP_Server() { Stop(); }

  // Returns false if the socket cannot be opened, bound or listened on. The socket already listens
  // before the thread starts, so a client that connects right after Start waits in the backlog
  // until Run accepts it.
  bool Start(std::chrono::seconds lifetime = std::chrono::seconds(30)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so parallel
    // test runs do not collide.
    a.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    if (listen(listener_, 16) != 0) return false;
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Set before the thread starts, because Run reads it from its first loop.
    deadline_ = std::chrono::steady_clock::now() + lifetime;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  // The join comes before the closes: until it returns, Run may still use listener_ and add to
  // held_. A second call does nothing, so a test may stop the server early and leave the
  // destructor to call this again.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : held_) close(c);
    held_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Requests() const { return requests_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
  std::vector<int> held_;  // connections a silent server never answers

  void Run() {
    while (!stop_ && std::chrono::steady_clock::now() < deadline_) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms timeout brings the loop back to check stop_ and the deadline even when nobody
      // connects.
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      // Counted on accept, before an answer, so a silent server's connections count as well and a
      // test can wait for one.
      ++requests_;
      if (mode == Mode::silent) {
        held_.push_back(c);
        continue;
      }
      Answer(c, Read_Path(c));
      close(c);
    }
  }
  // Reads up to the blank line that ends the headers, and gives up after 8192 bytes, a second
  // without data or a closed connection, so one bad client cannot hold the only thread for good.
  std::string Read_Path(int c) {
    std::string req;
    char buf[1024];
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 8192) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    // Takes what lies between the first two spaces. In "GET /x HTTP/1.1" they are at 3 and 6, so
    // substr(4, 2) gives "/x". A request without both spaces yields an empty path.
    size_t a = req.find(' '), b = a == std::string::npos ? a : req.find(' ', a + 1);
    return b == std::string::npos ? "" : req.substr(a + 1, b - a - 1);
  }
  static void Send_All(int c, const std::string& s) {
    size_t sent = 0;
    while (sent < s.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
      // up into an error return; otherwise SIGPIPE could end the whole test program.
      ssize_t n = send(c, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  void Answer(int c, const std::string& path) {
    std::string body;
    std::string status = "200 OK";
    if (mode == Mode::garbage) {
      static const char garbage[] = "\xff\xfe\x80garbage\xc3(\xe2\x82";
      // The length comes from the array, less its terminating zero, so the body holds exactly the
      // bytes written above.
      body.assign(garbage, sizeof garbage - 1);
    } else if (mode == Mode::huge) {
      body.assign(1024 * 1024, 'x');
    } else if (auto it = files.find(path); it != files.end()) {
      body = it->second;
    } else {
      status = "404 Not Found";
      body = "not here";
    }
    Send_All(c, "HTTP/1.0 " + status +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
  }
};

// Keeps a download from a silent server under a second, so the timeout tests stay quick.
Curl_Web_Client::Limits Short_Limits() {
  Curl_Web_Client::Limits l;
  l.connect_timeout_ms = 500;
  l.total_timeout_ms = 800;
  return l;
}

class News_Over_HTTP : public ::testing::Test, public Menu_World {
 protected:
  Local_HTTP_Server server;
  Curl_Web_Client curl{Short_Limits()};

  // Call it after Start: Base needs the port chosen there. It replaces the table client that
  // Menu_World wired in.
  void Use_Server() {
    game->services.web = &curl;
    prefs.Set_String("news_url", server.Base());
  }
  // The members of this class are destroyed before the Menu_World base, whose own reset would come
  // too late for downloads still using curl.
  void TearDown() override { game.reset(); }  // before the client and the server go
};

TEST_F(News_Over_HTTP, TheStarAndTheNewsComeFromTheServer) {
  server.files["/BRUMVALE/News_Key.txt"] = "2";
  server.files["/BRUMVALE/News_RUS.txt"] = "Огнемётная турель!";
  server.files["/BRUMVALE/In_the_next_update_RUS.txt"] = "Транспорт";
  server.files["/BRUMVALE/Now_in_process_RUS.txt"] = "Сервер";
  ASSERT_TRUE(server.Start());
  Use_Server();
  // The stored key differs from the served "2", and that difference is what makes the star appear.
  prefs.Set_String("news", "1");
  Start_Menu();
  Finish_Downloads();
  EXPECT_TRUE(Active(news_star));

  game->News_Button_Pressed();
  Finish_Downloads();
  const News_Window& w = Menu_State(*game).main_menu.news_Window;
  EXPECT_EQ(Text_Of(w.whats_New), "Огнемётная турель!");
  EXPECT_EQ(Text_Of(w.in_the_next_update_text), "Транспорт");
  EXPECT_EQ(Text_Of(w.now_in_process_text), "Сервер");
  EXPECT_EQ(prefs.Get_String("news"), "2");
  // Four files are served but five requests are expected, so an extra or a dropped download fails
  // here.
  EXPECT_EQ(server.Requests(), 5);
}

TEST_F(News_Over_HTTP, AServerThatNeverAnswersNeitherBlocksTheMenuNorKeepsTheStarAway) {
  server.mode = Local_HTTP_Server::Mode::silent;
  ASSERT_TRUE(server.Start());
  Use_Server();
  prefs.Set_String("news", "5");
  Start_Menu();
  // The menu start returned while the download is still waiting.
  EXPECT_EQ(Menu_State(*game).downloads->Pending(), 1u);
  game->Menu_Frame(0.016f);
  game->News_Button_Pressed();
  EXPECT_TRUE(Active(Menu_State(*game).main_menu.news_Window.root));
  // Finish_Downloads sleeps 2 ms in each of up to 2000 rounds, at least 4 s in all, which leaves
  // ample room for the 800 ms timeout.
  Finish_Downloads();  // the total timeout ends them all
  EXPECT_EQ(Menu_State(*game).downloads->Pending(), 0u);
  // A failed download must not overwrite the stored key.
  EXPECT_EQ(prefs.Get_String("news"), "5");
  EXPECT_NE(Text_Of(Menu_State(*game).main_menu.news_Window.whats_New).find("новости"),
            std::string::npos)
      << "the window says the news could not be loaded";
}

TEST_F(News_Over_HTTP, AServerThatIsDownShowsTheStar) {
  ASSERT_TRUE(server.Start());
  std::string base = server.Base();
  // Starting first and then stopping gives a port that was really free, so the connection is
  // refused instead of reaching some other program.
  server.Stop();  // nobody listens on that port any more
  game->services.web = &curl;
  prefs.Set_String("news_url", base);
  prefs.Set_String("news", "5");
  Start_Menu();
  Finish_Downloads();
  EXPECT_TRUE(Active(news_star));
}

TEST(Curl_Web_Client_Test, GarbageErrorsAndOversizedAnswers) {
  struct Case {
    Local_HTTP_Server::Mode mode;
    const char* path;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {Local_HTTP_Server::Mode::serve, "/BRUMVALE/News_Key.txt", true, "\xEF\xBB\xBFkey-7"},
      {Local_HTTP_Server::Mode::serve, "/BRUMVALE/missing.txt", false, ""},
      {Local_HTTP_Server::Mode::garbage, "/x", true, nullptr},
      {Local_HTTP_Server::Mode::huge, "/x", false, ""},
  };
  for (const Case& c : cases) {
    Local_HTTP_Server server;
    server.mode = c.mode;
    // The garbage case has a null text, and building a std::string from null is undefined, hence
    // the fallback.
    server.files["/BRUMVALE/News_Key.txt"] = c.text ? c.text : "";
    ASSERT_TRUE(server.Start());
    Curl_Web_Client curl(Short_Limits());
    Web_Result r = curl.Download_Text(server.Base() + c.path);
    EXPECT_EQ(r.ok, c.ok) << c.path << " " << r.error;
    if (!c.ok) {
      EXPECT_FALSE(r.error.empty());
    }
    if (c.mode == Local_HTTP_Server::Mode::serve && c.ok) {
      EXPECT_EQ(r.text, "key-7");  // the byte-order mark is dropped
    }
    if (c.mode == Local_HTTP_Server::Mode::garbage) {
      // Cleaning text that is already valid changes nothing, so equality shows that the client has
      // cleaned the answer.
      EXPECT_EQ(r.text, Clean_UTF8(r.text));  // valid UTF-8 now
      EXPECT_NE(r.text.find("garbage"), std::string::npos);
    }
  }
}

TEST(Curl_Web_Client_Test, RefusesAnythingButTheWeb) {
  Curl_Web_Client curl(Short_Limits());
  // No server runs here: both calls must refuse these by the URL itself.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "javascript:alert(1)"}) {
    EXPECT_FALSE(curl.Download_Text(url).ok) << url;
    EXPECT_FALSE(curl.Open_URL(url)) << url;
  }
}

TEST(Curl_Web_Client_Test, CancellingEndsADownloadThatHangs) {
  Local_HTTP_Server server;
  server.mode = Local_HTTP_Server::Mode::silent;
  ASSERT_TRUE(server.Start());
  Curl_Web_Client::Limits patient;
  patient.total_timeout_ms = 60000;  // only the cancel can end it in time
  Curl_Web_Client curl(patient);
  // Written by the thread and read only after join, so it needs no lock.
  Web_Result r;
  std::thread t([&] { r = curl.Download_Text(server.Base() + "/x"); });
  while (server.Requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The server has accepted the connection by now, so the cancel meets a transfer in flight and
  // not one yet to begin.
  curl.Cancel_All();
  t.join();
  EXPECT_FALSE(r.ok);
}

TEST(Clean_UTF8_Test, KeepsGoodTextAndReplacesBadBytes) {
  EXPECT_EQ(Clean_UTF8("Привет, world"), "Привет, world");
  // The literal is split because b is a hex digit and would otherwise become part of the \xff
  // escape.
  EXPECT_EQ(Clean_UTF8("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Each bad byte gets its own replacement character: two bytes give two here, and the three of
  // the surrogate give three.
  EXPECT_EQ(Clean_UTF8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong '/'
  EXPECT_EQ(Clean_UTF8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(Clean_UTF8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // cut short
  EXPECT_EQ(Clean_UTF8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");                  // outside the BMP
}

}  // namespace
