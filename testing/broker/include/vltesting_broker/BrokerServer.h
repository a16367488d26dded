// The loopback broker server of the tests: listens on 127.0.0.1 (port 0),
// speaks the 32-byte framing and the session cipher with its own code, runs
// the four login handshakes against a configured client key and signature,
// answers keep-alives and key renewals (the old key stays valid for a grace
// period), pushes notices, and plays the fault scripts the tests ask for.
// Its own thread does the I/O; every public call is thread-safe.
#pragma once

#include <vltesting_broker/BrokerCipher.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brokertest {

struct Request {
    int connection = 0;  // serial of the accepted connection, from 1
    std::uint32_t session = 0;
    std::uint16_t command = 0;
    Bytes route;
    Bytes wire;     // the body as it came
    Bytes plain;    // deciphered, counter removed (enciphered commands), else the body
    std::uint32_t counter = 0;
    bool enciphered = false;
    bool readable = true;  // false when an enciphered body could not be deciphered
};

// What the login commands answer (1001, 2001, 4001, 6001).
struct LoginScript {
    int result = 0;  // 0 success, -1 failure, 1 redirect, 2 denial, 3 must update
    Key sessionKey{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                   0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    Key webKey{};
    std::uint16_t renewalSeconds = 300;
    std::uint16_t keepAliveSeconds = 30;
    std::uint32_t secData = 1000;
    std::uint64_t serverTime = 1700000000;
    std::uint32_t authFlag = 7, serviceFlag = 9;
    std::uint64_t webSessionId = 0x1122334455667788ull;
    std::string urlHead = "https://web.example.net/";
    std::uint8_t updateFlag = 0;
    std::uint8_t tipFlag = 1;
    Bytes trailingPlain;   // appended to the success plain text
    std::string description = "refused";
    std::int8_t sigError = 0;
    std::string redirect;  // redirect address
    std::uint16_t redirectPort = 443;
    std::optional<Bytes> denialPayload;  // default: the two bytes of refuseTime
    std::uint16_t refuseTime = 30;
    Bytes quoteAuth;       // serialised entitlements of the Quote login
    bool wrongKey = false; // encipher the success part under another key
};

class BrokerServer {
public:
    struct Options {
        std::uint16_t clientVersion = 1203;
        Key clientKey{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
        Bytes clientSig{'S', 'I', 'G', '1'};
        std::uint64_t userId = 10086;
    };
    // Reply body in plain text (enciphered by the server when the command is
    // in its table), or nothing to send no reply.
    using Handler = std::function<std::optional<Bytes>(const Request&)>;

    enum class Mode { Normal, CloseOnAccept, Silent };

    explicit BrokerServer(Options options);
    BrokerServer() : BrokerServer(Options{}) {}
    ~BrokerServer();
    BrokerServer(const BrokerServer&) = delete;
    BrokerServer& operator=(const BrokerServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    const Options& Settings() const { return m_options; }

    void On(std::uint16_t command, Handler handler);
    void SetLogin(LoginScript script);
    void SetMode(Mode mode);
    // Writes go out in pieces of this many bytes (0: whole frames).
    void SetWriteChunk(std::size_t bytes);
    // Replies and pushes wait until FlushHeld, then leave in one write.
    void HoldWrites(bool hold);
    void FlushHeld();
    // No reply to these commands (the client times out).
    void Withhold(std::uint16_t command, bool withhold);
    // Replies to this command are enciphered under a key the client never had.
    void WrongKeyFor(std::uint16_t command, bool wrong);
    // Replies of this command are parked until ReleaseParked.
    void Park(std::uint16_t command, bool park);
    void ReleaseParked();

    // The session key as if a login had handed it out.
    void UseKey(const Key& key);
    // Pushes and raw bytes may also be sent from inside a handler: they leave
    // right after that handler's reply.
    void Push(std::uint16_t command, const Bytes& plain);  // to every open connection
    // To one connection (Request::connection); nothing when it has closed.
    void PushTo(int connection, std::uint16_t command, const Bytes& plain);
    void SendRaw(const Bytes& bytes);  // to every open connection
    // Requests are kept for Requests()/CountOf() (the default); a long run
    // turns that off so its memory stays flat.
    void RecordRequests(bool record);
    void DropAll();                    // closes every open connection
    void StopListening();              // the port refuses from now on

    std::vector<Request> Requests() const;
    std::size_t CountOf(std::uint16_t command) const;
    int Accepted() const;
    int OpenConnections() const;
    Key CurrentKey() const;
    // Waits (real time) until the predicate holds; false on time-out.
    bool WaitFor(const std::function<bool()>& done, int ms = 10000) const;

    // Wire helpers shared with tests.
    Bytes Frame(bool push, std::uint32_t session, std::uint16_t command, const Bytes& body) const;

private:
    struct Conn;
    void Run();
    void Wake();
    void HandleBytes(Conn& c, const std::uint8_t* data, std::size_t n);
    void HandleFrame(Conn& c, const Bytes& header, const Bytes& body);
    std::optional<Bytes> Answer(Conn& c, Request& r);
    std::optional<Bytes> AnswerLogin(Conn& c, const Request& r);
    void QueueOut(Conn& c, const Bytes& bytes);
    void FlushConn(Conn& c);
    bool IsEnciphered(std::uint16_t command) const;
    // Runs `action` on the server thread; from the server thread itself (a
    // handler, which holds m_lock), after the frame being handled.
    void Enqueue(std::function<void()> action);

    Options m_options;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_runner{};  // the thread running Run

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::map<std::uint16_t, Handler> m_handlers;
    LoginScript m_login;
    Mode m_mode = Mode::Normal;
    std::size_t m_chunk = 0;
    bool m_hold = false;
    std::map<std::uint16_t, bool> m_withhold, m_wrongKey, m_park;
    std::vector<std::pair<int, Bytes>> m_parked;  // connection serial, frame
    std::vector<Request> m_requests;
    bool m_record = true;
    std::vector<std::unique_ptr<Conn>> m_conns;
    std::vector<std::function<void()>> m_actions;  // run on the server thread
    int m_accepted = 0;
    Key m_key{};
    Key m_oldKey{};
    bool m_hasOldKey = false;
};

}  // namespace brokertest
