/*
 * Sends HTTP requests over one reusable libcurl handle and returns status, content type and body
 * as a value. The public calls build a header list where they need one and all end in perform,
 * which sets the options for the exchange, runs it and reads the results back. Options stay on the
 * handle between exchanges, so perform sets URL, headers, method and output target anew each time.
 * A transfer that fails throws, while an HTTP error status is an ordinary result.
 */
#pragma once
// A minimal libcurl client for the end-to-end tests; one handle per object.
#include <curl/curl.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavrik::sandbox::testing {

struct HttpResult {
    long status = 0;
    std::string contentType;
    std::string body;
    // Stays 0 when a kept-alive connection of the handle was used again.
    long newConnections = 0;  // connections opened for this exchange
};

class CurlClient {
public:
    CurlClient() : handle_(curl_easy_init()) {
        if (!handle_) throw std::runtime_error("curl_easy_init failed");
    }
    ~CurlClient() { curl_easy_cleanup(handle_); }
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;
    // The source is left with a null handle, which curl_easy_cleanup accepts, so the handle is
    // freed once.
    CurlClient(CurlClient&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    CurlClient& operator=(CurlClient&&) = delete;

    HttpResult get(const std::string& url) { return perform(url, nullptr, nullptr); }

    // Any request with the given header lines; a body makes it a POST.
    HttpResult request(const std::string& url, const std::vector<std::string>& headerLines,
                       const std::string* body = nullptr) {
        HeaderList headers;
        for (const auto& line : headerLines) headers.add(line);
        return perform(url, body, headers.list);
    }

    // A request with another method than GET or POST (DELETE, say).
    HttpResult requestWithMethod(const std::string& method, const std::string& url,
                                 const std::vector<std::string>& headerLines) {
        // This replaces only the method word; the request is otherwise set up as a GET without a
        // body.
        curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method.c_str());
        HttpResult result = request(url, headerLines);
        curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, nullptr);
        return result;
    }

    HttpResult post(const std::string& url, const std::string& body, const std::string& soapAction) {
        HeaderList headers;
        headers.add("SOAPAction: " + soapAction);
        headers.add("Content-Type: text/xml; charset=utf-8");
        return perform(url, &body, headers.list);
    }

private:
    // Freed however the request ends, a thrown failure included.
    struct HeaderList {
        curl_slist* list = nullptr;
        HeaderList() = default;
        HeaderList(const HeaderList&) = delete;
        HeaderList& operator=(const HeaderList&) = delete;
        ~HeaderList() { curl_slist_free_all(list); }
        // libcurl copies the string, so a temporary line may be passed. The head of the list can
        // change and is stored again.
        void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
    };

    // libcurl may call this several times for one body, so it appends. Returning another number
    // than it was given would abort the transfer.
    static size_t collect(char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }

    HttpResult perform(const std::string& url, const std::string* body, curl_slist* headers) {
        HttpResult result;
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_PROXY, "");
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlClient::collect);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &result.body);
        // Set even when null, so that the handle does not keep pointing at an earlier list, which
        // its HeaderList has freed.
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
        if (body) {
            curl_easy_setopt(handle_, CURLOPT_POST, 1L);
            // libcurl does not copy these bytes: body must stay alive until curl_easy_perform
            // returns.
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        } else {
            // Turns the handle back to GET after an earlier POST.
            curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
        }
        const CURLcode code = curl_easy_perform(handle_);
        if (code != CURLE_OK)
            throw std::runtime_error(std::string("HTTP exchange failed: ") + curl_easy_strerror(code));
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &result.status);
        curl_easy_getinfo(handle_, CURLINFO_NUM_CONNECTS, &result.newConnections);
        // The text belongs to the handle and is null when the answer had no Content-Type, so it is
        // copied here.
        char* type = nullptr;
        curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &type);
        result.contentType = type ? type : "";
        return result;
    }

    CURL* handle_;
};

}  // namespace tavrik::sandbox::testing
