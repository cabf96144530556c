#pragma once
// The scale of the point of sale as the PAF-ECF object drives it (Scale), and the component
// module's scale FiscalBAL1 (TFiscalBAL): a stand-in, since no scale is attached to this machine,
// that keeps its settings, needs a model to activate, and reads an empty pan (weight 0).

#include <stdexcept>
#include <string>

namespace app {

// A scale refused a command or did not answer.
class EFiscalBAL : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The serial line of the scale.
struct TFiscalBALDevice {
  int HandShake = 0;
  int Parity = 0;
  int Stop = 0;
  int Data = 8;
  int Baud = 9600;
};

class Scale {
 public:
  virtual ~Scale() = default;
  virtual bool Ativo() const = 0;
  virtual int Modelo() const = 0;
  virtual void SetModelo(int modelo) = 0;  // 0: none
  virtual const std::string& Porta() const = 0;
  virtual void SetPorta(const std::string& porta) = 0;
  virtual const TFiscalBALDevice& Device() const = 0;
  virtual void SetDevice(const TFiscalBALDevice& device) = 0;
  // Opens the port with the settings; throws EFiscalBAL when the scale cannot be reached.
  virtual void Ativar() = 0;
  virtual void Desativar() = 0;
  // Reads the weight in kilograms, waiting at most `timeoutMs`; also kept as UltimoPesoLido.
  // Throws EFiscalBAL when the scale is not active or does not answer in time.
  virtual double LePeso(int timeoutMs) = 0;
  virtual double UltimoPesoLido() const = 0;
};

class TFiscalBAL final : public Scale {
 public:
  bool Ativo() const override { return ativo_; }
  int Modelo() const override { return modelo_; }
  void SetModelo(int modelo) override;
  const std::string& Porta() const override { return porta_; }
  void SetPorta(const std::string& porta) override;
  const TFiscalBALDevice& Device() const override { return device_; }
  void SetDevice(const TFiscalBALDevice& device) override;
  // Refused without a model ("Modelo de balança não definido!").
  void Ativar() override;
  void Desativar() override { ativo_ = false; }
  double LePeso(int timeoutMs) override;
  double UltimoPesoLido() const override { return ultimoPeso_; }

 private:
  void exigeInativa() const;

  bool ativo_ = false;
  int modelo_ = 0;
  std::string porta_ = "COM1";
  TFiscalBALDevice device_;
  double ultimoPeso_ = 0;
};

}  // namespace app
