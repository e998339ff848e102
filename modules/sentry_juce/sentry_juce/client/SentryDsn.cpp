namespace sentry
{
namespace
{
std::string percentDecoded (const std::string& text)
{
    return juce::URL::removeEscapeChars (juce::String (juce::CharPointer_UTF8 (text.c_str()))).toStdString();
}

bool isDecimal (const std::string& text)
{
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (char c)
                                          { return c >= '0' && c <= '9'; });
}
} // namespace

Dsn::Dsn (const std::string& text)
{
    const auto schemeEnd = text.find ("://");

    if (schemeEnd == std::string::npos)
        return;

    const auto scheme = juce::String (text.substr (0, schemeEnd)).toLowerCase();

    if (scheme != "http" && scheme != "https")
        return;

    secure = scheme == "https";

    auto rest = text.substr (schemeEnd + 3);

    // Query and fragment play no part in a crash-report address.
    rest = rest.substr (0, rest.find_first_of ("?#"));

    const auto pathStart = rest.find ('/');
    const auto authority = rest.substr (0, pathStart);
    auto path = pathStart == std::string::npos ? std::string() : rest.substr (pathStart + 1);

    const auto at = authority.rfind ('@');

    if (at == std::string::npos)
        return;

    const auto userInfo = authority.substr (0, at);
    auto hostAndPort = authority.substr (at + 1);

    const auto colon = userInfo.find (':');
    publicKey = percentDecoded (userInfo.substr (0, colon));
    secretKey = colon == std::string::npos ? std::string() : percentDecoded (userInfo.substr (colon + 1));

    port = secure ? 443 : 80;

    if (! hostAndPort.empty() && hostAndPort.front() == '[')
    {
        const auto close = hostAndPort.find (']');

        if (close == std::string::npos)
            return;

        host = hostAndPort.substr (0, close + 1);
        hostAndPort = hostAndPort.substr (close + 1);
    }
    else
    {
        host = hostAndPort.substr (0, hostAndPort.find (':'));
        hostAndPort = hostAndPort.substr (host.size());
    }

    if (! hostAndPort.empty())
    {
        const auto portText = hostAndPort.substr (1);

        if (hostAndPort.front() != ':' || ! isDecimal (portText) || portText.size() > 5)
            return;

        port = std::stoi (portText);
        explicitPort = true;

        if (port <= 0 || port > 65535)
            return;
    }

    while (! path.empty() && path.back() == '/')
        path.pop_back();

    const auto lastSlash = path.rfind ('/');
    projectId = lastSlash == std::string::npos ? path : path.substr (lastSlash + 1);
    pathPrefix = lastSlash == std::string::npos ? std::string() : path.substr (0, lastSlash + 1);

    valid = ! publicKey.empty() && ! host.empty() && isDecimal (projectId);
}

std::string Dsn::getApiUrl (const char* endpoint) const
{
    if (! valid)
        return {};

    return std::string (secure ? "https" : "http") + "://" + host + ":" + std::to_string (port) + "/"
           + pathPrefix + "api/" + projectId + "/" + endpoint + "/";
}

std::string Dsn::getStoreUrl() const
{
    return getApiUrl ("store");
}

std::string Dsn::getMinidumpUrl() const
{
    if (! valid)
        return {};

    return getApiUrl ("minidump") + "?sentry_key=" + juce::URL::addEscapeChars (juce::String (juce::CharPointer_UTF8 (publicKey.c_str())), true).toStdString();
}

std::string Dsn::getAuthHeaderValue() const
{
    return "Sentry sentry_key=" + publicKey + ", sentry_version=7, sentry_client=" + clientName;
}
} // namespace sentry
