#include <gtest/gtest.h>

#include "model/speed.h"

namespace corvane {
namespace {

TEST(SpeedResultJSON, Populated) {
  SpeedResult s;
  s.Source = "ookla";
  s.DownloadMbps = 100;
  s.UploadMbps = 40.5;
  s.PingMs = 7.25;
  s.ISP = "Provedor & Cia";
  s.ServerName = "Servidor X, São Paulo";
  s.ResultURL = "https://www.speedtest.net/result/c/abc";
  s.RegionLatency = {
      {"br-sao-paulo", "https://s3.sa-east-1.amazonaws.com/", 18, true},
      {"eu-west-1", "https://s3.eu-west-1.amazonaws.com/", 0, false},
  };
  EXPECT_EQ(toJSON(s, 0),
            "{\"Source\":\"ookla\",\"DownloadMbps\":100,\"UploadMbps\":40.5,"
            "\"PingMs\":7.25,\"ISP\":\"Provedor \\u0026 Cia\","
            "\"ServerName\":\"Servidor X, São Paulo\","
            "\"ResultURL\":\"https://www.speedtest.net/result/c/abc\","
            "\"Error\":\"\",\"RegionLatency\":["
            "{\"Region\":\"br-sao-paulo\","
            "\"Endpoint\":\"https://s3.sa-east-1.amazonaws.com/\","
            "\"RTTMs\":18,\"OK\":true},"
            "{\"Region\":\"eu-west-1\","
            "\"Endpoint\":\"https://s3.eu-west-1.amazonaws.com/\","
            "\"RTTMs\":0,\"OK\":false}],"
            "\"IdleLatencyMs\":0,\"LoadedLatencyMs\":0,\"BufferbloatGrade\":\"\","
            "\"Streams\":0,\"DownloadBytes\":0,\"UploadBytes\":0,\"Method\":\"\"}");
}

TEST(SpeedResultJSON, EmptyRegionListIsNull) {
  EXPECT_EQ(toJSON(SpeedResult{}, 0),
            "{\"Source\":\"\",\"DownloadMbps\":0,\"UploadMbps\":0,"
            "\"PingMs\":0,\"ISP\":\"\",\"ServerName\":\"\","
            "\"ResultURL\":\"\",\"Error\":\"\",\"RegionLatency\":null,"
            "\"IdleLatencyMs\":0,\"LoadedLatencyMs\":0,\"BufferbloatGrade\":\"\","
            "\"Streams\":0,\"DownloadBytes\":0,\"UploadBytes\":0,\"Method\":\"\"}");
}

TEST(SpeedResultJSON, MeasurementFieldsFollowTheSpecFields) {
  SpeedResult s;
  s.Source = "cloudflare";
  s.DownloadMbps = 94.5;
  s.UploadMbps = 18.25;
  s.IdleLatencyMs = 12.5;
  s.LoadedLatencyMs = 95;
  s.BufferbloatGrade = "C";
  s.Streams = 4;
  s.DownloadBytes = 35400000;
  s.UploadBytes = 6800000;
  s.Method = "parallel-steady-state";
  EXPECT_EQ(toJSON(s, 0),
            "{\"Source\":\"cloudflare\",\"DownloadMbps\":94.5,\"UploadMbps\":18.25,"
            "\"PingMs\":0,\"ISP\":\"\",\"ServerName\":\"\",\"ResultURL\":\"\",\"Error\":\"\","
            "\"RegionLatency\":null,\"IdleLatencyMs\":12.5,\"LoadedLatencyMs\":95,"
            "\"BufferbloatGrade\":\"C\",\"Streams\":4,\"DownloadBytes\":35400000,"
            "\"UploadBytes\":6800000,\"Method\":\"parallel-steady-state\"}");
}

}  // namespace
}  // namespace corvane
