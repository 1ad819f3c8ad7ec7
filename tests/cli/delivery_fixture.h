// Loopback stand-ins for the maker's share and webhook servers: an HTTPS
// server with a certificate of a test CA (trusted through SSL_CERT_FILE)
// and both server bases pointed at it for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cli/delivery.h"
#include "support/http_server.h"
#include "support/test_tls.h"

namespace corvane::testing {

class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  void set(const std::string& v) { setenv(name_, v.c_str(), 1); }
  void unset() { unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class MakerServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As in the program itself: a TLS write to a client that already gave
    // up (a timed-out request) must fail, not kill the test binary.
    std::signal(SIGPIPE, SIG_IGN);
    saved_ = makerServers();
    leaf_ = ca_.issue({"127.0.0.1"});
    certFile_.set(ca_.caFile());
    secret_.unset();
  }
  void TearDown() override {
    server_.reset();
    makerServers() = saved_;
  }
  // Starts the server and points both maker bases at it.
  HttpServer& serve(HttpServer::Handler h) {
    server_ = std::make_unique<HttpServer>(std::move(h), &leaf_);
    base_ = "https://127.0.0.1:" + std::to_string(server_->port());
    makerServers().shareBase = base_;
    makerServers().webhookBase = base_;
    return *server_;
  }

  TestCA ca_;
  KeyCert leaf_;
  EnvVar certFile_{"SSL_CERT_FILE"};
  EnvVar secret_{"CORVANE_SHARE_SECRET"};
  MakerServers saved_;
  std::unique_ptr<HttpServer> server_;
  std::string base_;
};

}  // namespace corvane::testing
