# Lists the programs Windows starts at log-on, one row per startup command, with the state the
# startup-approval values give it. Every failure inside is silent: a value that cannot be read
# stays "unknown" or false.
$ErrorActionPreference = 'SilentlyContinue'

$approvedKeys = @(
  'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run',
  'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run',
  'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run32',
  'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run32',
  'HKCU:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\StartupFolder'
)

# A startup-folder entry's approval value is named after its shortcut file, "<name>.lnk", while
# Win32_StartupCommand names the entry without the extension.
function Get-ApprovedState([string]$RawName) {
  $raw = [string]$RawName
  $stripped = $raw.Trim()
  if ($stripped.ToLowerInvariant().StartsWith('disabled_')) { $stripped = $stripped.Substring(9) }
  $enabled = $false
  $disabled = $false
  foreach ($path in $approvedKeys) {
    if (-not (Test-Path -LiteralPath $path)) { continue }
    $key = Get-Item -LiteralPath $path
    $names = @($stripped, $raw)
    if ($path.EndsWith('\StartupFolder')) { $names += @("$stripped.lnk", "$raw.lnk") }
    foreach ($valueName in $key.GetValueNames()) {
      if (-not ($names -icontains $valueName)) { continue }
      $data = $key.GetValue($valueName)
      if ($data -is [byte[]] -and $data.Length -gt 0) {
        if ($data[0] -eq 3) { $disabled = $true }
        elseif ($data[0] -eq 2) { $enabled = $true }
      }
    }
  }
  if ($disabled) { 'disabled' } elseif ($enabled) { 'enabled' } else { 'unknown' }
}

$rows = @()
foreach ($item in @(Get-CimInstance -ClassName Win32_StartupCommand -Property Name, Command, Location, User)) {
  $name = [string]$item.Name
  $approved = Get-ApprovedState $name
  $taskDisabled = $false
  if ($name.ToLowerInvariant().Contains('onedrive')) {
    $tasks = @(Get-ScheduledTask -TaskPath '\Microsoft\Windows\OneDrive\')
    foreach ($task in $tasks) {
      if ([string]$task.State -eq 'Disabled') { $taskDisabled = $true }
    }
  }
  if ($approved -eq 'disabled') { $isDisabled = $true }
  elseif ($approved -eq 'enabled') { $isDisabled = $false }
  else { $isDisabled = $name.ToLowerInvariant().StartsWith('disabled_') }
  if ($taskDisabled) { $isDisabled = $true }
  $rows += [pscustomobject]@{
    Name          = $name
    Command       = [string]$item.Command
    Location      = [string]$item.Location
    User          = [string]$item.User
    IsDisabled    = $isDisabled
    ApprovedState = $approved
    TaskDisabled  = $taskDisabled
  }
}
ConvertTo-Json -InputObject @($rows) -Depth 3
