#include "model/wan.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WANModelJSON, PopulatedRecordKeepsFieldOrder) {
  WANInfo w;
  w.PublicIP = "189.45.12.34";
  w.CountryCode = "BR";
  w.Country = "Brazil";
  w.Region = "São Paulo";
  w.City = "São Paulo";
  w.ISP = "Vivo & Cia";  // '&' is escaped like every other string
  w.ASN = "AS18881";
  w.GeoAvail = true;
  EXPECT_EQ(toJSON(w, 0),
            R"({"PublicIP":"189.45.12.34","CountryCode":"BR","Country":"Brazil",)"
            R"("Region":"São Paulo","City":"São Paulo","ISP":"Vivo \u0026 Cia",)"
            R"("ASN":"AS18881","GeoAvail":true,"Error":""})");
}

TEST(WANModelJSON, OfflineRecordWritesEveryKey) {
  WANInfo w;
  w.Error = "sem conexão com a internet";
  EXPECT_EQ(toJSON(w, 0),
            R"({"PublicIP":"","CountryCode":"","Country":"","Region":"",)"
            R"("City":"","ISP":"","ASN":"","GeoAvail":false,)"
            R"("Error":"sem conexão com a internet"})");
}

}  // namespace
}  // namespace corvane
