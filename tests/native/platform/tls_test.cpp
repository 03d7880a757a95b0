#include <gtest/gtest.h>

#include "platform/http_client.hpp"
#include "tests/native/support/standin.hpp"

namespace qelt::platform::http {
namespace {

// Certificates are always checked: the stand-in's development CA is trusted only as the extra
// certificate, and the system's own CAs stay trusted beside it.
TEST(HttpTls, TrustsTheExtraCaOnlyWhenSet) {
    qelt::testing::Standin standin;
    Request request;
    request.url = standin.url("/api/health");
    auto trusted = fetch(request);
    ASSERT_TRUE(trusted) << trusted.error().text;
    EXPECT_EQ(trusted->head.status, 200);

    ASSERT_TRUE(set_extra_ca(std::nullopt));
    request.url = standin.url("/api/health");
    auto refused = fetch(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::connect);
    EXPECT_FALSE(refused.error().head_received);

    EXPECT_FALSE(set_extra_ca(std::filesystem::path("/nonexistent/ca.pem")));
}

} // namespace
} // namespace qelt::platform::http
