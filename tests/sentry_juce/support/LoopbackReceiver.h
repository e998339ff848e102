#pragma once

#include <sentry_juce/sentry_juce.h>

#include <optional>

namespace vx::test
{
/** The crash-report service stand-in (crash_receiver.py) on a loopback port,
    for one test. Requests are read back as the receiver recorded them.
*/
class LoopbackReceiver
{
public:
    struct Options
    {
        /** The address the client is given; "{port}" stands for the receiver's port. */
        juce::String dsnTemplate = "http://public@127.0.0.1:{port}/42";
        juce::String answer = "e2b6c1d0-5b4c-4a7e-9f00-3c1d2e4f5a6b";
        int status = 200;
        /** Uploads are answered 160 bytes a second, without end. */
        bool trickle = false;
        /** No HTTP at all: a TLS handshake answered a byte every 16 s, without
            end (give an https dsnTemplate). Nothing is recorded.
        */
        bool trickleHandshake = false;
        juce::String feedbackAnswer = R"({"issue": {"shortId": "VANTOR-1"}})";
        int feedbackStatus = 200;
    };

    LoopbackReceiver();
    explicit LoopbackReceiver (Options options);
    ~LoopbackReceiver();

    int getPort() const noexcept { return port; }
    juce::String getDsn() const;

    /** Waits until at least count requests are recorded (or the time-out passes)
        and returns all recorded so far, in arrival order.
    */
    juce::Array<juce::var> waitForRequests (int count, int timeoutMs = 20000) const;

    /** Requests recorded so far, without waiting. */
    juce::Array<juce::var> getRequests() const;

    static juce::StringArray getHeaders (const juce::var& request, const juce::String& name);
    static juce::MemoryBlock getBody (const juce::var& request);
    static juce::MemoryBlock getPartPayload (const juce::var& part);

private:
    Options options;
    juce::File records;
    juce::ChildProcess process;
    int port = 0;
};

/** A loopback port that refuses connections for as long as this lives.

    The port is kept bound without listening: a port that was merely found
    free can be given to another test process's receiver moments later, and
    an upload meant to fail would then land there. The system hands out no
    bound port again, neither to a listener asking for any port nor as the
    source port of a connection.
*/
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();

    int getPort() const noexcept { return port; }

    /** A crash-report address on this port. */
    juce::String getDsn() const;

private:
    int socketHandle = -1;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (ClosedPort)
};

/** A service that takes the connection and never answers: the system accepts
    connections on the listening socket, nobody reads or replies. Over https
    the client's handshake waits for good.
*/
class SilentService
{
public:
    explicit SilentService (const char* scheme = "http");

    juce::String getDsn() const;

private:
    juce::StreamingSocket socket;
    juce::String scheme;

    JUCE_DECLARE_NON_COPYABLE (SilentService)
};

/** A service whose accept queue is full: the system drops new connection
    requests, so a client's connect waits for good.
*/
class UnansweringService
{
public:
    UnansweringService();
    ~UnansweringService();

    juce::String getDsn() const;

private:
    int listening = -1, waiting = -1;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (UnansweringService)
};

/** A crash-report service that never finishes its answer to an upload, at any
    stage of it: the receiver trickling its answer or a TLS handshake for ever,
    a silent service over http or https, one that never takes the connection,
    or one whose name's lookup hangs (in a crash child given childEnvironment()).
*/
class StallingService
{
public:
    enum Kind
    {
        trickling,
        silent,
        unanswering,
        silentHttps,
        tricklingHttps,
        stalledLookup
    };

    explicit StallingService (Kind kind);

    juce::String getDsn() const;

    /** What a crash child reporting to the service needs in its environment. */
    juce::StringArray childEnvironment() const;

    /** The uploads it received so far (only the trickling receiver reads any). */
    int countRequests() const;

    static const char* nameOf (Kind kind);
    friend std::ostream& operator<< (std::ostream& s, Kind kind) { return s << nameOf (kind); }

private:
    std::optional<LoopbackReceiver> receiver;
    std::optional<SilentService> listener;
    std::optional<UnansweringService> fullQueue;
    bool lookupStalls = false;
};

/** The bytes as a std::string, for byte-exact comparisons with readable failures. */
std::string toBytes (const juce::MemoryBlock& block);
} // namespace vx::test
