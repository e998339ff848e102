#pragma once

namespace sentry
{
/** A crash-report address: scheme://public_key[:secret]@host[:port]/[path/]project_id

    The parts are percent-decoded as the service reads them; an address that
    lacks a scheme of http or https, a public key, a host or a project id is
    not valid and gives no request addresses.
*/
class Dsn
{
public:
    Dsn() = default;
    explicit Dsn (const std::string& text);

    bool isValid() const noexcept { return valid; }

    bool isSecure() const noexcept { return secure; }
    const std::string& getPublicKey() const noexcept { return publicKey; }
    const std::string& getSecretKey() const noexcept { return secretKey; }
    const std::string& getHost() const noexcept { return host; }
    int getPort() const noexcept { return port; }
    bool hasExplicitPort() const noexcept { return explicitPort; }
    /** Empty, or ending in "/". */
    const std::string& getPathPrefix() const noexcept { return pathPrefix; }
    const std::string& getProjectId() const noexcept { return projectId; }

    /** "http"/"https"://host:port/prefix/api/<project>/store/ */
    std::string getStoreUrl() const;

    /** ".../api/<project>/minidump/?sentry_key=<public key>" */
    std::string getMinidumpUrl() const;

    /** "Sentry sentry_key=<key>, sentry_version=7, sentry_client=sentry-native/0.1.4" */
    std::string getAuthHeaderValue() const;

    static constexpr const char* clientName = "sentry-native/0.1.4";

private:
    std::string getApiUrl (const char* endpoint) const;

    bool valid = false;
    bool secure = false;
    bool explicitPort = false;
    int port = 0;
    std::string publicKey, secretKey, host, pathPrefix, projectId;
};
} // namespace sentry
