# Loaded in front of every script the suite runs: the culture the case asks for, the mock of the
# Windows-only commands, then a check of the script as the host built it.
param([string]$ScriptFile)

& {
  if ($env:TOVRA_PS_CULTURE) {
    $culture = New-Object System.Globalization.CultureInfo($env:TOVRA_PS_CULTURE)
    [System.Globalization.CultureInfo]::CurrentCulture = $culture
    [System.Globalization.CultureInfo]::CurrentUICulture = $culture
  }
}
Import-Module (Join-Path $PSScriptRoot 'TovraWindows.psm1') -Global -DisableNameChecking
& (Join-Path $PSScriptRoot 'check.ps1') -Path $ScriptFile
