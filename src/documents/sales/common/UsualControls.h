#pragma once
// The controls every document editor has, taken from its generated form by their usual
// object names wherever the form has them; an editor sets those it names otherwise itself.

namespace sales {

template <class Controls, class Form>
Controls UsualControls(const Form& ui)
{
    Controls c;
    if constexpr (requires { ui.PanelHeader; }) c.panelHeader = ui.PanelHeader;
    if constexpr (requires { ui.Panel1; }) c.panelGoods = ui.Panel1;
    if constexpr (requires { ui.TSMaster; }) c.masterPage = ui.TSMaster;
    else if constexpr (requires { ui.TSMasterDocInfo; }) c.masterPage = ui.TSMasterDocInfo;
    if constexpr (requires { ui.PCParams; }) c.pages = ui.PCParams;
    if constexpr (requires { ui.TotalDBE; }) c.total = ui.TotalDBE;
    if constexpr (requires { ui.ShablonDBLookupComboBox; }) c.templateBox = ui.ShablonDBLookupComboBox;
    if constexpr (requires { ui.SaveBtn; }) c.save = ui.SaveBtn;
    if constexpr (requires { ui.CancelBtn; }) c.cancel = ui.CancelBtn;
    else if constexpr (requires { ui.CloseWithoutSaveBtn; }) c.cancel = ui.CloseWithoutSaveBtn;
    if constexpr (requires { ui.HelpBtn; }) c.help = ui.HelpBtn;
    if constexpr (requires { ui.KeyLabel; }) c.keyLabel = ui.KeyLabel;
    // The shown totals, for editors that keep them among their common controls.
    if constexpr (requires { c.net; ui.NetDBText; }) {
        c.net = ui.NetDBText;
        c.vat = ui.VatDBText;
        c.tax = ui.NrDBText;
    }
    if constexpr (requires { c.vatBasis; ui.VatBasisLabel; }) c.vatBasis = ui.VatBasisLabel;
    return c;
}

} // namespace sales
