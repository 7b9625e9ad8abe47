// Fetches the bytes of a service description or of a document it imports:
// over HTTP for an http or https location, from the local file otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/client.h"
#include "tavrik/description_store.h"

namespace tavrik {

// Whether the location begins with "http://" or "https://", in any letter case.
bool isHttpLocation(std::string_view location);

// Where an import's location points, seen from the document that imports it:
// absolute http(s) locations unchanged; otherwise relative to the importing
// URL's last "/", or for a local importing file, an existing file with its
// full path, a path with a folder unchanged, a bare name in the importer's folder.
std::string resolveImportLocation(std::string_view importing, std::string_view location);

class DescriptionLoader {
public:
    DescriptionLoader();

    // The credentials, proxy, tracing hooks, exchange deadline and body cap
    // to use from the next fetch on; everything else stays at the HTTP
    // client's defaults. The body cap holds for local files too.
    void useConnectionSettings(const HttpSettings& from);
    // Each fetch reported through `hook` once it ends; the wire hooks of the
    // connection settings then see the exchanges only when `wireHooksToo`.
    void useFetchHook(std::function<void(const DescriptionFetch&)> hook, bool wireHooksToo);
    // Copies kept between runs, for the fetches over HTTP; null: none.
    void useStore(DescriptionStore* store) { store_ = store; }
    // The connection shared with the calls, which a fetch leaves open for
    // them; null: one of the loader's own, closed after each fetch.
    void useConnection(std::shared_ptr<HttpConnection> connection);

    // The whole document at the location, blanks and control characters
    // around it removed. Raises an Error with the failure's own text:
    // "Invalid url ...", "%s (%d) - '%s'" for a status of 300 or above other
    // than 500, "%s - URL:%s - SOAPAction:\"\"" when no reply could be read,
    // or "Cannot open file \"<full path>\". <reason>" for a local file (a
    // FIFO, a device or a folder is refused unread, never waited on), and
    // "File \"<full path>\" larger than the limit of <n> bytes" past the cap.
    // `fresh`: the kept copy is neither asked about nor used.
    std::string fetch(std::string_view location, bool fresh = false);
    // Whether the last fetch gave the kept copy.
    bool lastFromCache() const noexcept { return lastFromCache_; }
    // Drops the kept copy of the location, if the store has one.
    void drop(std::string_view location);

private:
    std::string fetchOverHttp(const std::string& location, bool fresh, DescriptionFetch& report);
    // The store, unless the fetches carry credentials a copy could be
    // tied to.
    DescriptionStore* usableStore() const;
    void rebuildClient();

    HttpSettings connection_ = defaultHttpSettings();
    std::function<void(const DescriptionFetch&)> hook_;
    bool wireHooksToo_ = true;
    DescriptionStore* store_ = nullptr;
    std::shared_ptr<HttpConnection> sharedConnection_;
    bool lastFromCache_ = false;
    // The description's own client, with its own settings, apart from the
    // one that carries the calls.
    HttpClient client_;
};

}  // namespace tavrik
