// TLS for the loopback test server, with certificates made on the spot: a test CA, a server
// certificate it signs for 127.0.0.1, and a self-signed one that nothing trusts. The CA goes to a
// PEM file that the client is pointed at.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/LoopbackHttpServer.h"

namespace corvane::test_http {

// Owns two P-256 keys and three certificates for its whole life. The server key sits in both
// server certificates, so a trusted and an untrusted handshake differ only in who signed. Copying
// is deleted because the destructor frees the raw OpenSSL pointers.
class CTestTls {
public:
    // Writes the CA certificate to `caFile`.
    explicit CTestTls(const std::string& caFile) : m_caFile(caFile) {
        // The keys come first: every certificate needs its own key, and the signed server
        // certificate also needs the CA key.
        m_caKey = EVP_EC_gen("P-256");
        m_serverKey = EVP_EC_gen("P-256");
        if (m_caKey == nullptr || m_serverKey == nullptr) throw std::runtime_error("no EC keys");
        // Serials follow call order through m_serial: the CA gets 1, the signed certificate 2 and
        // the self-signed one 3.
        m_ca = MakeCertificate("Corvane Test CA", m_caKey, nullptr, nullptr, true);
        m_signed = MakeCertificate("127.0.0.1", m_serverKey, m_ca, m_caKey, false);
        // With no issuer, MakeCertificate names this certificate as its own issuer and signs it
        // with the server key, so no known CA vouches for it.
        m_selfSigned = MakeCertificate("127.0.0.1", m_serverKey, nullptr, nullptr, false);
        // Only the CA certificate is written out, in PEM, because that is what a client checking
        // the chain needs.
        FILE* file = std::fopen(caFile.c_str(), "wb");
        if (file == nullptr || PEM_write_X509(file, m_ca) != 1) throw std::runtime_error(caFile);
        std::fclose(file);
    }
    ~CTestTls() {
        X509_free(m_selfSigned);
        X509_free(m_signed);
        X509_free(m_ca);
        EVP_PKEY_free(m_serverKey);
        EVP_PKEY_free(m_caKey);
    }
    CTestTls(const CTestTls&) = delete;
    CTestTls& operator=(const CTestTls&) = delete;

    const std::string& CaFile() const { return m_caFile; }

    // Streams for CLoopbackHttpServer that speak TLS with the CA-signed certificate, or with
    // the self-signed one.
    CLoopbackHttpServer::StreamFactory Streams(bool trusted) const {
        // Each call makes one SSL_CTX. The returned factory and every stream it makes share it
        // through shared_ptr, so it lives until the last of them is gone.
        std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        SSL_CTX_use_certificate(context.get(), trusted ? m_signed : m_selfSigned);
        SSL_CTX_use_PrivateKey(context.get(), m_serverKey);
        return [context](int fd) -> std::unique_ptr<CServerStream> {
            return std::make_unique<CTlsStream>(fd, context);
        };
    }

private:
    class CTlsStream : public CServerStream {
    public:
        CTlsStream(int fd, std::shared_ptr<SSL_CTX> context)
            : CServerStream(fd), m_context(std::move(context)), m_ssl(SSL_new(m_context.get())) {
            // A client that gives up halfway through the handshake must not hold the server.
            timeval limit{5, 0};
            // The timeout is set on the socket, so it also limits every later SSL_read, not only
            // the handshake.
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            SSL_set_fd(m_ssl, fd);
        }
        ~CTlsStream() override {
            // Sends close_notify before freeing. m_context is released only after this body, so
            // the SSL_CTX outlives the SSL made from it.
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        // True when the handshake did not complete, because SSL_accept returns 1 only on success;
        // Write reports a failure the same way.
        bool Accept() override { return SSL_accept(m_ssl) != 1; }
        long Read(char* buffer, std::size_t size) override {
            const int n = SSL_read(m_ssl, buffer, static_cast<int>(size));
            // Gives the byte count, 0 when the client closed TLS with close_notify, and -1 for any
            // other error, including a connection dropped without close_notify.
            return n > 0 ? n : (SSL_get_error(m_ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
        }
        // Reports bytes OpenSSL has already decrypted and buffered; a poll on the socket cannot
        // see these.
        bool HasPending() override { return SSL_pending(m_ssl) > 0; }
        bool Write(const std::string& bytes) override {
            return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) <= 0;
        }

    private:
        std::shared_ptr<SSL_CTX> m_context;
        SSL* m_ssl;
    };

    // Parses the extension from its config string and appends it at the end (-1). X509_add_ext
    // keeps its own copy, so the parsed one is freed.
    static void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    // Builds an X.509 v3 certificate (version field 2) whose subject is only the common name. With
    // a null issuer and issuerKey it is self-issued and self-signed; otherwise it takes issuer's
    // subject as its issuer name and is signed with issuerKey.
    X509* MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                          bool authority) {
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++m_serial);
        // Valid from one hour before creation until 24 hours after it.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        if (authority) {
            AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            AddExtension(certificate, context, NID_basic_constraints, "CA:FALSE");
            AddExtension(certificate, context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        }
        X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
        return certificate;
    }

    std::string m_caFile;
    EVP_PKEY* m_caKey = nullptr;
    EVP_PKEY* m_serverKey = nullptr;
    X509* m_ca = nullptr;
    X509* m_signed = nullptr;
    X509* m_selfSigned = nullptr;
    long m_serial = 0;
};

}  // namespace corvane::test_http
