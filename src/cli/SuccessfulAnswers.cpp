#include "cli/SuccessfulAnswers.h"

#include "common/Text.h"

namespace zu::cli {
namespace {

bool successful(int status) { return status >= 200 && status <= 299; }

void requireSuccess(int status) {
    if (!successful(status)) throw ComError(httpStatusError(status), "the catalogue answered HTTP " + decimal(status));
}

// An answer that asked for credentials: once they are given (or refused), its new status
// must be a success like any other.
class CheckedAfterCredentials final : public DownloadResponse {
public:
    explicit CheckedAfterCredentials(std::unique_ptr<DownloadResponse> inner) : inner_(std::move(inner)) {}
    int status() const override { return inner_->status(); }
    std::int64_t declaredLength() const override { return inner_->declaredLength(); }
    std::size_t read(char* buffer, std::size_t max) override { return inner_->read(buffer, max); }
    std::string header(const std::string& name) const override { return inner_->header(name); }
    bool resendWithCredentials() override {
        const bool resent = inner_->resendWithCredentials();
        const int now = inner_->status();
        if (!isRedirectStatus(now)) requireSuccess(now);
        return resent;
    }

private:
    std::unique_ptr<DownloadResponse> inner_;
};

}  // namespace

std::unique_ptr<DownloadResponse> SuccessfulAnswers::open(const WebAddress& address, const std::string& headers,
                                                          TransferWait* wait) {
    std::unique_ptr<DownloadResponse> response = inner_.open(address, headers, wait);
    if (!response) return response;
    const int status = response->status();
    if (asksForCredentials(status)) return std::make_unique<CheckedAfterCredentials>(std::move(response));
    // A redirect without a Location is no redirect: the fetch would read its body.
    if (!(isRedirectStatus(status) && !response->header("Location").empty())) requireSuccess(status);
    return response;
}

}  // namespace zu::cli
