#include "core/ReferrerFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RefererCase {
    const char* name;
    const char* referer;
    bool counts; // a candidate for mysite.example's list
};

class ReferrerFilterTest : public testing::TestWithParam<RefererCase> {};

TEST_P(ReferrerFilterTest, TakesOtherSitesPagesOnly) {
    // Every way the user may name the site gives the same filter.
    for (const char* site : {"mysite.example", "https://mysite.example/", "www.mysite.example",
                             "mysite.example/*", "HTTP://MySite.Example"}) {
        const CReferrerFilter filter(site);
        ASSERT_TRUE(filter.Valid()) << site;
        EXPECT_EQ(filter.Counts(GetParam().referer), GetParam().counts) << site;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Referers, ReferrerFilterTest,
    testing::Values(
        RefererCase{"other_site", "https://blog.example/post", true},
        RefererCase{"other_site_http_with_port", "http://blog.example:8080/a?b#c", true},
        RefererCase{"other_site_ipv4", "http://127.0.0.1:4000/page", true},
        RefererCase{"subdomain_of_the_site_is_another_site", "https://shop.mysite.example/", true},
        RefererCase{"site_name_inside_another_host", "https://mysite.example.other.example/", true},
        RefererCase{"google_named_inside_a_blog_host", "https://googleblog.example/", true},
        RefererCase{"search_in_the_path_only", "https://blog.example/www.google.com/", true},
        RefererCase{"google_as_a_blog_subdomain", "https://google.blog.example/post", true},
        // The site itself.
        RefererCase{"site_itself", "https://mysite.example/about", false},
        RefererCase{"site_www", "http://www.mysite.example/", false},
        RefererCase{"site_upper_case_with_port", "HTTPS://WWW.MYSITE.EXAMPLE:443/x", false},
        RefererCase{"site_final_dot", "https://mysite.example./", false},
        RefererCase{"site_behind_user_name", "https://user@mysite.example/", false},
        // Search engines.
        RefererCase{"google_com", "https://www.google.com/", false},
        RefererCase{"google_country", "https://www.google.de/search?q=x", false},
        RefererCase{"google_co_uk", "https://google.co.uk/", false},
        RefererCase{"google_com_br", "https://www.google.com.br/", false},
        RefererCase{"bing", "https://www.bing.com/search?q=x", false},
        RefererCase{"bing_country_subdomain", "https://cn.bing.com/", false},
        RefererCase{"duckduckgo", "https://duckduckgo.com/", false},
        RefererCase{"yandex_ru", "https://yandex.ru/search/", false},
        RefererCase{"yandex_com_tr", "https://yandex.com.tr/", false},
        RefererCase{"baidu", "https://www.baidu.com/link?url=x", false},
        RefererCase{"yahoo_search", "https://search.yahoo.com/", false},
        RefererCase{"yahoo_country_search", "https://uk.search.yahoo.com/", false},
        RefererCase{"ecosia", "https://www.ecosia.org/", false},
        // Social networks and mail.
        RefererCase{"facebook", "https://www.facebook.com/", false},
        RefererCase{"facebook_redirector", "https://l.facebook.com/l.php?u=x", false},
        RefererCase{"facebook_mobile", "https://m.facebook.com/", false},
        RefererCase{"twitter_redirector", "https://t.co/abc", false},
        RefererCase{"linkedin", "https://www.linkedin.com/feed/", false},
        RefererCase{"linkedin_short", "https://lnkd.in/abc", false},
        RefererCase{"reddit", "https://www.reddit.com/r/x/comments/1/", false},
        RefererCase{"reddit_redirector", "https://out.reddit.com/t3_x", false},
        RefererCase{"gmail", "https://mail.google.com/", false},
        RefererCase{"outlook", "https://outlook.live.com/mail/0/", false},
        RefererCase{"yahoo_mail", "https://mail.yahoo.com/", false},
        // Not an http or https page.
        RefererCase{"android_app", "android-app://com.google.android.gm/", false},
        RefererCase{"file", "file:///home/me/links.html", false},
        RefererCase{"about_blank", "about:blank", false},
        RefererCase{"no_host", "https:///path", false},
        RefererCase{"not_an_address", "blog.example/post", false}, RefererCase{"empty", "", false}),
    [](const testing::TestParamInfo<RefererCase>& row) { return std::string(row.param.name); });

TEST(ReferrerFilter, ASiteWithoutAHostIsRefused) {
    EXPECT_FALSE(CReferrerFilter("").Valid());
    EXPECT_FALSE(CReferrerFilter("ftp://mysite.example/").Valid());
}

TEST(ReferrerHost, IsInLowerCaseWithoutPortOrUser) {
    EXPECT_EQ(ReferrerHost("https://Me:pw@Blog.Example:8443/x"), "blog.example");
    EXPECT_EQ(ReferrerHost("http://[2001:DB8::1]:8080/"), "[2001:db8::1]");
    EXPECT_EQ(ReferrerHost("mailto:me@blog.example"), std::nullopt);
}

} // namespace
