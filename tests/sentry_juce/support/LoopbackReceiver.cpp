/*
 * Provides the services on loopback that the crash tests send to: a Python process that records
 * requests, a port that refuses connections, a listener that stays silent and one whose queue is
 * full. StallingService picks among them by kind. A constructor that fails reports it with
 * ADD_FAILURE and returns, so the test goes on and is marked as failed. The recording process and
 * the test share only a folder of numbered JSON files and the line that tells the port.
 */
#include "LoopbackReceiver.h"
#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx::test
{
LoopbackReceiver::LoopbackReceiver()
    : LoopbackReceiver (Options())
{
}

// Returns only after the process has told its port, so getDsn can be used straight away. The
// answers and status are passed on the command line and stay fixed for the receiver's life.
LoopbackReceiver::LoopbackReceiver (Options optionsToUse)
    : options (std::move (optionsToUse))
    , records (createUniqueTemporaryFolder ("crash-receiver"))
{
    if (! records.isDirectory())
    {
        ADD_FAILURE() << "no folder for the crash receiver's records";
        return;
    }

    juce::StringArray command{ "/usr/bin/python3",
                               VANTOR_CRASH_RECEIVER,
                               "--records",
                               records.getFullPathName(),
                               "--dsn",
                               options.dsnTemplate,
                               "--answer",
                               options.answer,
                               "--feedback-answer",
                               options.feedbackAnswer,
                               "--feedback-status",
                               juce::String (options.feedbackStatus),
                               "--status",
                               juce::String (options.status),
                               "--lifetime",
                               "300" };

    if (options.trickle)
        command.add ("--trickle");

    if (options.trickleHandshake)
        command.add ("--trickle-handshake");

    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "the crash receiver did not start";
        return;
    }

    juce::String line;

    // Ends at the line's end or when the output closes, as it does if the process dies early. The
    // partial line then shows in the failure message.
    while (! line.containsChar ('\n'))
    {
        // One byte at a time: the framework's read waits for the whole buffer.
        char c = 0;

        if (process.readProcessOutput (&c, 1) != 1)
            break;

        // Going through unsigned char keeps a byte above 127 from turning into a negative
        // character.
        line += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (c)));
    }

    // "PORT 40123" gives 40123. A line without "PORT " gives an empty text, whose value is 0, and
    // is reported below.
    port = line.fromFirstOccurrenceOf ("PORT ", false, false).getIntValue();

    if (port <= 0)
        ADD_FAILURE() << "the crash receiver gave no port: " << line;
}

LoopbackReceiver::~LoopbackReceiver()
{
    // Killed first, so that the process cannot write another record while the folder is being
    // deleted.
    process.kill();
    records.deleteRecursively();
}

juce::String LoopbackReceiver::getDsn() const
{
    // The port is known only once the process runs, so the template keeps "{port}" until now: with
    // port 40123 it becomes "40123".
    return options.dsnTemplate.replace ("{port}", juce::String (port));
}

juce::Array<juce::var> LoopbackReceiver::getRequests() const
{
    juce::Array<juce::var> requests;

    // Records are numbered from 0 without gaps and the first missing number ends the search: with
    // request-0 and request-1 there, two are returned.
    for (int i = 0;; ++i)
    {
        const auto file = records.getChildFile ("request-" + juce::String (i) + ".json");

        if (! file.existsAsFile())
            return requests;

        requests.add (juce::JSON::parse (file));
    }
}

// Polls the folder until enough requests are there. More than count may come back, or fewer once
// the time is up, so callers have to check what they get.
juce::Array<juce::var> LoopbackReceiver::waitForRequests (int count, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        auto requests = getRequests();

        if (requests.size() >= count || juce::Time::getMillisecondCounter() > end)
            return requests;

        juce::Thread::sleep (20);
    }
}

// Headers are recorded as pairs of name and value, so a repeated header gives each of its values
// in order. Case is ignored, as HTTP header names require.
juce::StringArray LoopbackReceiver::getHeaders (const juce::var& request, const juce::String& name)
{
    juce::StringArray values;

    if (auto* headers = request["headers"].getArray())
        for (const auto& header : *headers)
            if (header[0].toString().equalsIgnoreCase (name))
                values.add (header[1].toString());

    return values;
}

juce::MemoryBlock LoopbackReceiver::getBody (const juce::var& request)
{
    // The record holds only the path of the body's file. If that cannot be read, the block stays
    // empty.
    juce::MemoryBlock body;
    juce::File (request["body_file"].toString()).loadFileAsData (body);
    return body;
}

juce::MemoryBlock LoopbackReceiver::getPartPayload (const juce::var& part)
{
    juce::MemoryBlock payload;
    juce::File (part["file"].toString()).loadFileAsData (payload);
    return payload;
}

// Binds a port without listening on it, so connections are refused, while the open socket keeps
// the system from giving the port to another program.
ClosedPort::ClosedPort()
    : socketHandle (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then writes the choice into the same
    // structure.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (socketHandle < 0
        || ::bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (socketHandle, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ADD_FAILURE() << "no loopback port could be held";
        return;
    }

    port = ntohs (address.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (socketHandle >= 0)
        ::close (socketHandle);
}

juce::String ClosedPort::getDsn() const
{
    return "http://public@127.0.0.1:" + juce::String (port) + "/42";
}

SilentService::SilentService (const char* schemeToUse)
    : scheme (schemeToUse)
{
    // Nothing here accepts a connection. The system still completes it from the listener's queue,
    // so a client connects, sends and waits for an answer. With "https" it is the TLS handshake
    // that gets no reply.
    if (! socket.createListener (0, "127.0.0.1"))
        ADD_FAILURE() << "no silent service could listen";
}

juce::String SilentService::getDsn() const
{
    return scheme + "://public@127.0.0.1:" + juce::String (socket.getBoundPort()) + "/42";
}

// The checks run from left to right and depend on that order: getsockname puts the chosen port
// into the address that connect then uses. The waiting socket has to stay open, because its
// connection is what fills the queue.
UnansweringService::UnansweringService()
    : listening (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    , waiting (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // A backlog of 0 holds one connection that nobody accepts; the system
    // drops every request after it.
    if (listening < 0 || waiting < 0
        || ::bind (listening, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listening, 0) != 0
        || ::getsockname (listening, reinterpret_cast<sockaddr*> (&address), &length) != 0
        || ::connect (waiting, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ADD_FAILURE() << "no unanswering service could be set up";
        return;
    }

    port = ntohs (address.sin_port);
}

UnansweringService::~UnansweringService()
{
    for (const auto handle : { waiting, listening })
        if (handle >= 0)
            ::close (handle);
}

juce::String UnansweringService::getDsn() const
{
    return "http://public@127.0.0.1:" + juce::String (port) + "/42";
}

// Fills exactly one of receiver, listener and fullQueue, or sets lookupStalls. A new kind needs a
// case here and in nameOf, and getDsn has to find its address.
StallingService::StallingService (Kind kind)
{
    LoopbackReceiver::Options options;

    switch (kind)
    {
        case trickling:
            options.trickle = true;
            receiver.emplace (options);
            break;
        case tricklingHttps:
            // The template has to say https, or the client would not begin the handshake that is
            // to be slowed down.
            options.trickleHandshake = true;
            options.dsnTemplate = "https://public@127.0.0.1:{port}/42";
            receiver.emplace (options);
            break;
        case silent:
            listener.emplace ("http");
            break;
        case silentHttps:
            listener.emplace ("https");
            break;
        case unanswering:
            fullQueue.emplace();
            break;
        case stalledLookup:
            lookupStalls = true;
            break;
    }
}

juce::String StallingService::getDsn() const
{
    // The name is the one the preloaded lookup hangs on.
    if (lookupStalls)
        return "http://public@stalled-lookup.invalid:9/42";

    if (receiver.has_value())
        return receiver->getDsn();

    // The full queue is what remains once the other kinds are ruled out, which is why it is used
    // without a check.
    return listener.has_value() ? listener->getDsn() : fullQueue->getDsn();
}

juce::StringArray StallingService::childEnvironment() const
{
    // A preload takes effect only when a program starts, so this kind needs a child process and
    // cannot stall a lookup in the test's own.
    if (lookupStalls)
        return { juce::String ("LD_PRELOAD=") + VANTOR_STALLED_LOOKUP };

    return {};
}

// The names become part of test names, where GoogleTest allows only letters, digits and
// underscores, and they must differ from one another.
const char* StallingService::nameOf (Kind kind)
{
    switch (kind)
    {
        case trickling:
            return "trickling";
        case silent:
            return "silent";
        case unanswering:
            return "unanswering";
        case silentHttps:
            return "silent_https";
        case tricklingHttps:
            return "trickling_https";
        case stalledLookup:
            return "stalled_lookup";
    }

    return "unknown";
}

// Without a receiver nothing is recorded, so 0 does not show that no client connected.
int StallingService::countRequests() const
{
    return receiver.has_value() ? receiver->getRequests().size() : 0;
}

std::string toBytes (const juce::MemoryBlock& block)
{
    // The size is passed so that zero bytes in the block do not end the string early.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace vx::test
