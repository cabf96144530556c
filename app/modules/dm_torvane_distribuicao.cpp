// The datasets of a DF-e distribution download: their defaults and their changes applied at
// once after each post.

#include "app/modules/dm_torvane.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

// Every change is applied as soon as it is posted; a failure is raised (no error tolerated).
void TDmTorvane::XmlCfgAfterPost(ClientDataSet& dataSet) {
  dataSet.applyUpdates();
}

void TDmTorvane::XmlResAfterPost(ClientDataSet& dataSet) {
  dataSet.applyUpdates();
}

void TDmTorvane::XmlDfeAfterPost(ClientDataSet& dataSet) {
  dataSet.applyUpdates();
}

void TDmTorvane::XmlNfeAfterPost(ClientDataSet& dataSet) {
  dataSet.applyUpdates();
}

void TDmTorvane::XmlCfgNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("IDDFE")).setAsInteger(CdsConfig.fieldByName(q("ID_EMPRESA")).asInteger());
  dataSet.fieldByName(q("TIMEINTERVAL")).setAsInteger(1000);
  dataSet.fieldByName(q("IDDFEAUTOINC")).setAsInteger(0);
  dataSet.fieldByName(q("ULTNSU")).setAsInteger(0);
  dataSet.fieldByName(q("AUTOEXECUTE")).setAsInteger(0);
  dataSet.fieldByName(q("AUTOTIMER")).setAsInteger(1000);
}

void TDmTorvane::XmlResNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("IDEMPRESA"))
      .setAsInteger(CdsConfig.fieldByName(q("ID_EMPRESA")).asInteger());
}

void TDmTorvane::XmlDfeNewRecord(ClientDataSet& dataSet) {
  XmlResNewRecord(dataSet);
}

void TDmTorvane::XmlNfeNewRecord(ClientDataSet& dataSet) {
  XmlResNewRecord(dataSet);
}

}  // namespace app
