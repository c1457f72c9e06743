// fuzz-links: quorvel_client PkgConfig::HTTPLIB
// The transcription form, written by the multipart body writer, read back by
// an independent form parser (the one of the HTTP server library, fed the
// request in memory): every field must arrive unchanged. The app's boundaries
// are fresh UUIDs, which no recording or text is taken to contain; here one
// fixed UUID keeps runs repeatable, and inputs holding it are passed over.
//
// Input: a flags byte, the prompt up to the first NUL, the language up to the
// next, eight bytes of temperature when the flags ask for one, then the file.
#include "client/AudioTranscriptionQuery.h"

#include <httplib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quorvel;
using Q = AudioTranscriptionQuery;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// One request in, the response bytes out.
class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string request) : m_in(std::move(request)) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t n = std::min(size, m_in.size() - m_at);
        std::memcpy(ptr, m_in.data() + m_at, n);
        m_at += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        m_out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 1;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 2;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string m_in;
    size_t m_at = 0;
    std::string m_out;
};

// The server's request handling without a socket.
class FormReader final : public httplib::Server {
public:
    FormReader()
    {
        Post("/form", [this](const httplib::Request& request, httplib::Response&) {
            m_parts.clear();
            for (const auto& [name, part] : request.files)
                m_parts.push_back(part);
        });
    }

    // The form's parts in order, or nothing when the server refused the body.
    std::optional<std::vector<httplib::MultipartFormData>> read(const QByteArray& body, const QString& boundary)
    {
        m_parts.clear();
        std::string request = "POST /form HTTP/1.1\r\nHost: fuzz\r\nContent-Type: multipart/form-data; boundary=" +
                              boundary.toStdString() + "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body.toStdString();
        MemoryStream stream(std::move(request));
        bool closed = false;
        if (!process_request(stream, true, closed, [](httplib::Request&) {}))
            return std::nullopt;
        return m_parts;
    }

private:
    std::vector<httplib::MultipartFormData> m_parts;
};

QString nextField(const std::uint8_t*& at, const std::uint8_t* end)
{
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(at, 0, std::size_t(end - at)));
    const std::uint8_t* stop = nul ? nul : end;
    const QString field = QString::fromUtf8(reinterpret_cast<const char*>(at), qsizetype(stop - at));
    at = nul ? nul + 1 : end;
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned flags = data[0];
    const std::uint8_t* at = data + 1;
    const std::uint8_t* end = data + size;

    Q query;
    query.fileType = Q::FileType(flags % 9);
    const QString prompt = nextField(at, end);
    const QString language = nextField(at, end);
    if (flags & 0x10)
        query.prompt = prompt;
    if (flags & 0x20)
        query.language = language;
    if ((flags & 0x40) && end - at >= 8) {
        double t;
        std::memcpy(&t, at, 8);
        at += 8;
        if (std::isfinite(t))
            query.temperature = t;
    }
    query.responseFormat = (flags & 0x80) ? std::optional<Q::ResponseFormat>() : Q::ResponseFormat((flags >> 1) % 5);
    query.stream = flags & 1;
    if (flags & 0x08)
        query.timestampGranularities = {Q::TimestampGranularities::word, Q::TimestampGranularities::segment};
    if (flags & 0x04)
        query.include = {Q::Include::logprobs};
    query.file = QByteArray(reinterpret_cast<const char*>(at), qsizetype(end - at));

    const QString boundary = QStringLiteral("5F1C3B2A-8D4E-4F60-9A7B-C2D3E4F50617");
    const QByteArray delimiter = "--" + boundary.toLatin1();
    if (query.file.contains(delimiter) || prompt.contains(boundary) || language.contains(boundary))
        return 0;
    static FormReader reader;
    const auto parts = reader.read(query.encode(boundary), boundary);
    check(parts.has_value());

    // The parts, in the order the writer puts them.
    std::vector<std::pair<std::string, std::string>> expected;
    const std::string extension = Q::fileExtension(query.fileType).toStdString();
    expected.emplace_back("model", query.model.toStdString());
    if (query.prompt)
        expected.emplace_back("prompt", query.prompt->toStdString());
    if (query.temperature)
        expected.emplace_back("temperature", "");  // compared by value below
    if (query.language)
        expected.emplace_back("language", query.language->toStdString());
    if (query.responseFormat)
        expected.emplace_back("response_format", Q::text(*query.responseFormat).toStdString());
    expected.emplace_back("stream", query.stream ? "true" : "false");
    for (const auto g : query.timestampGranularities)
        expected.emplace_back("timestamp_granularities[]", Q::text(g).toStdString());
    for (const auto i : query.include)
        expected.emplace_back("include[]", Q::text(i).toStdString());

    // The server keeps parts by name; equal names stay in their order.
    std::multimap<std::string, std::string> wanted(expected.begin(), expected.end());
    std::multimap<std::string, std::string> got;
    bool sawFile = false;
    for (const httplib::MultipartFormData& part : *parts) {
        if (part.name == "file") {
            check(!sawFile && part.filename == "speech." + extension && part.content_type == "audio/" + extension &&
                  part.content == query.file.toStdString());
            sawFile = true;
            continue;
        }
        check(part.filename.empty());
        if (part.name == "temperature") {
            check(query.temperature && std::strtod(part.content.c_str(), nullptr) == *query.temperature);
            got.emplace(part.name, "");
            continue;
        }
        got.emplace(part.name, part.content);
    }
    check(sawFile && got == wanted);
    return 0;
}
