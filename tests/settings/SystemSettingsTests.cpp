// The mail address and HTTP proxy taken from the environment: the forms
// they come in, values that cannot be used, and which variable wins.
#include "SettingsTestSupport.h"

#include "settings/SystemSettings.h"

#include <gtest/gtest.h>

TEST(SystemSettings, ProxyComesFromTheEnvironment)
{
    struct Case {
        const char* value;
        bool use;
        const char* host;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"proxy.example.org:3128", true, "proxy.example.org:3128", "", ""},
        {"http://proxy.example.org:3128/", true, "proxy.example.org:3128", "", ""},
        {"  HTTP://proxy.example.org  ", true, "proxy.example.org", "", ""},
        {"http://ann:p%40ss%3Aw@proxy:8080", true, "proxy:8080", "ann", "p@ss:w"},
        {"http://ann@proxy", true, "proxy", "ann", ""},
        {"http://proxy:8080/path?x=1", true, "proxy:8080", "", ""},
        {"socks5://proxy:1080", false, "", "", ""},
        {"https://proxy:3128", false, "", "", ""},
        {"http://", false, "", "", ""},
        {"http://:3128", false, "", "", ""},
        {"http://user@", false, "", "", ""},
        {"", false, "", "", ""},
    };
    ScopedVariable upper("HTTP_PROXY", std::nullopt);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        ScopedVariable lower("http_proxy", test.value);
        HttpProxySetting setting = LoadSystemHttpProxy();
        EXPECT_EQ(setting.use, test.use);
        EXPECT_EQ(setting.host, test.host);
        EXPECT_EQ(setting.user, test.user);
        EXPECT_EQ(setting.password, test.password);
    }
    std::string tooLong = "http://" + std::string(256, 'p') + ":80";
    ScopedVariable lower("http_proxy", tooLong);
    EXPECT_FALSE(LoadSystemHttpProxy().use);
}

TEST(SystemSettings, LowerCaseProxyVariableWins)
{
    ScopedVariable upper("HTTP_PROXY", "upper.example.org:80");
    {
        ScopedVariable lower("http_proxy", std::nullopt);
        EXPECT_EQ(LoadSystemHttpProxy().host, "upper.example.org:80");
    }
    {
        ScopedVariable lower("http_proxy", "lower.example.org:81");
        EXPECT_EQ(LoadSystemHttpProxy().host, "lower.example.org:81");
    }
    {
        ScopedVariable lower("http_proxy", "");
        EXPECT_EQ(LoadSystemHttpProxy().host, "upper.example.org:80") << "an empty variable is no setting";
    }
}

TEST(SystemSettings, SmtpConfigurationFillsOnlyEmptyFields)
{
    struct Case {
        std::optional<std::string> email;
        std::string host;
        std::string address;
        std::string expectedAddress;
    };
    const Case cases[] = {
        {"ann@example.org", "", "", "ann@example.org"},
        {"Ann Reader <ann@example.org>", "", "", "ann@example.org"},
        {"not an address", "", "", kPlaceholderMailAddress},
        {"two@at@signs", "", "", kPlaceholderMailAddress},
        {std::string(120, 'a') + "@example.org", "", "", kPlaceholderMailAddress},
        {std::nullopt, "", "", kPlaceholderMailAddress},
        {"ann@example.org", "smtp.example.org", "me@example.net", "me@example.net"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.email.value_or("(unset)"));
        ScopedVariable email("EMAIL", test.email);
        std::string host = test.host;
        std::string address = test.address;
        GetSmtpConfiguration(host, address);
        EXPECT_EQ(host, test.host) << "no system mail server to propose";
        EXPECT_EQ(address, test.expectedAddress);
    }
}
