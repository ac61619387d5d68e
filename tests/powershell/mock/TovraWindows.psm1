# The Windows-only commands and classes the host's scripts call, answering from the fixture named
# by TOVRA_PS_FIXTURE (a .ps1 that returns a hashtable). Each command takes the parameters the
# scripts use, with the meaning Microsoft documents, and answers nothing (as Windows does with
# -ErrorAction SilentlyContinue) when the fixture has no rows for it.
$script:Fixture = @{}
if ($env:TOVRA_PS_FIXTURE) { $script:Fixture = & $env:TOVRA_PS_FIXTURE }

function Get-FixtureRows([string]$Name) {
  if ($script:Fixture.ContainsKey($Name)) { foreach ($row in @($script:Fixture[$Name])) { $row } }
}

function Get-CimInstance {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string]$ClassName, [string]$Namespace = 'root/cimv2',
    [string]$Filter, [string[]]$Property)
  $ns = $Namespace.Replace('\', '/').ToLowerInvariant()
  $rows = @(Get-FixtureRows "$($ns):$ClassName")
  if ($Filter) {
    # Only "Property=Value" filters are used.
    $pname, $pvalue = $Filter -split '=', 2
    $rows = @($rows | Where-Object { [string]$_.($pname.Trim()) -eq $pvalue.Trim().Trim("'", '"') })
  }
  $rows
}

# Windows PowerShell 5.1 only; gone from PowerShell 7.
function Get-WmiObject {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string]$Class, [string]$Namespace = 'root\cimv2')
  Get-CimInstance -ClassName $Class -Namespace $Namespace
}

# Counter paths are in the display language: a case run in another culture stands for a Windows
# of that language, where the English paths of the fixture find nothing.
function Get-Counter {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string[]]$Counter)
  $samples = @()
  $english = -not $env:TOVRA_PS_CULTURE -or $env:TOVRA_PS_CULTURE.StartsWith('en')
  if ($english) { foreach ($path in $Counter) { $samples += @(Get-FixtureRows "counter:$path") } }
  if ($samples.Count -eq 0) {
    Write-Error -Message 'The specified object was not found on the computer.' -Category ObjectNotFound
    return
  }
  [pscustomobject]@{ Timestamp = Get-Date; CounterSamples = $samples }
}

function Get-WinEvent {
  [CmdletBinding()]
  param([hashtable]$FilterHashtable)
  $f = $FilterHashtable
  $rows = @(Get-FixtureRows 'events' | Where-Object {
      ($null -eq $f.LogName -or $_.LogName -eq $f.LogName) -and
      ($null -eq $f.ProviderName -or $_.ProviderName -eq $f.ProviderName) -and
      ($null -eq $f.Id -or @($f.Id) -contains $_.Id) -and
      ($null -eq $f.StartTime -or $_.TimeCreated -ge $f.StartTime)
    })
  if ($rows.Count -eq 0) {
    Write-Error -Message 'No events were found that match the specified selection criteria.' -Category ObjectNotFound
    return
  }
  # Newest first, as Windows reads the log.
  $rows | Sort-Object TimeCreated -Descending
}

function Get-Process {
  [CmdletBinding()]
  param()
  Get-FixtureRows 'processes'
}

function Get-Partition {
  [CmdletBinding()]
  param([char]$DriveLetter)
  Get-FixtureRows 'partitions' | Where-Object { $_.DriveLetter -eq $DriveLetter }
}

function Get-Disk {
  [CmdletBinding()]
  param([Parameter(ValueFromPipeline = $true)]$Partition)
  process { Get-FixtureRows 'disks' | Where-Object { $_.Number -eq $Partition.DiskNumber } }
}

function Get-PhysicalDisk {
  [CmdletBinding()]
  param()
  Get-FixtureRows 'root/microsoft/windows/storage:MSFT_PhysicalDisk'
}

function Get-StorageReliabilityCounter {
  [CmdletBinding()]
  param([Parameter(ValueFromPipeline = $true)]$PhysicalDisk)
  process {
    Get-FixtureRows 'root/microsoft/windows/storage:MSFT_StorageReliabilityCounter' |
      Where-Object { [string]$_.DeviceId -eq [string]$PhysicalDisk.DeviceId }
  }
}

function Get-NetAdapter {
  [CmdletBinding()]
  param()
  Get-FixtureRows 'root/standardcimv2:MSFT_NetAdapter'
}

function Restart-Computer {
  [CmdletBinding()]
  param([switch]$Force)
  [System.IO.File]::AppendAllText((Join-Path $env:TOVRA_PS_LOG 'restart.txt'), "Restart-Computer Force=$Force`n")
}

# ---- Registry ----------------------------------------------------------------------------------
# A tree of keys "HKCU\Sub\Key" -> values name -> @{ Kind; Data }, from the fixture's Registry
# entry or the JSON file TOVRA_PS_REGISTRY (which every change is written back to).

class TovraMockRegistryKey {
  [string]$Name
  TovraMockRegistryKey([string]$name) { $this.Name = $name }

  static [hashtable] Values([string]$name) {
    $store = [TovraMockRegistry]::Store
    foreach ($k in $store.Keys) { if ($k -ieq $name) { return $store[$k] } }
    return $null
  }
  static [bool] Exists([string]$name) {
    $prefix = $name + '\'
    foreach ($k in [TovraMockRegistry]::Store.Keys) {
      if ($k -ieq $name -or $k.StartsWith($prefix, [System.StringComparison]::OrdinalIgnoreCase)) { return $true }
    }
    return $false
  }
  [string] Child([string]$sub) { return $this.Name + '\' + $sub.Trim('\') }

  [TovraMockRegistryKey] OpenSubKey([string]$sub) { return $this.OpenSubKey($sub, $false) }
  [TovraMockRegistryKey] OpenSubKey([string]$sub, [bool]$writable) {
    $full = $this.Child($sub)
    if ([TovraMockRegistryKey]::Exists($full)) { return [TovraMockRegistryKey]::new($full) }
    return $null
  }
  [TovraMockRegistryKey] CreateSubKey([string]$sub) {
    $full = $this.Child($sub)
    if ($null -eq [TovraMockRegistryKey]::Values($full)) { [TovraMockRegistry]::Store[$full] = @{}; [TovraMockRegistry]::Save() }
    return [TovraMockRegistryKey]::new($full)
  }
  [string[]] GetValueNames() {
    $v = [TovraMockRegistryKey]::Values($this.Name)
    if ($null -eq $v) { return @() }
    return @($v.Keys)
  }
  [object] Find([string]$valueName) {
    $v = [TovraMockRegistryKey]::Values($this.Name)
    if ($null -eq $v) { return $null }
    foreach ($k in $v.Keys) { if ($k -ieq $valueName) { return $v[$k] } }
    return $null
  }
  [object] GetValue([string]$valueName) { return $this.GetValue($valueName, $null, [Microsoft.Win32.RegistryValueOptions]::None) }
  [object] GetValue([string]$valueName, [object]$default) { return $this.GetValue($valueName, $default, [Microsoft.Win32.RegistryValueOptions]::None) }
  [object] GetValue([string]$valueName, [object]$default, [Microsoft.Win32.RegistryValueOptions]$options) {
    $entry = $this.Find($valueName)
    if ($null -eq $entry) { return $default }
    $data = $entry.Data
    switch ([string]$entry.Kind) {
      'Binary' { return [byte[]]@($data) }
      'DWord' { return [int]$data }
      'QWord' { return [long]$data }
      'MultiString' { return [string[]]@($data) }
      'ExpandString' {
        if ($options -band [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames) { return [string]$data }
        return [Environment]::ExpandEnvironmentVariables([string]$data)
      }
    }
    return [string]$data
  }
  [Microsoft.Win32.RegistryValueKind] GetValueKind([string]$valueName) {
    $entry = $this.Find($valueName)
    if ($null -eq $entry) { throw [System.IO.IOException]::new('The system cannot find the file specified.') }
    return [Microsoft.Win32.RegistryValueKind]([string]$entry.Kind)
  }
  [void] SetValue([string]$valueName, [object]$value) {
    $kind = if ($value -is [byte[]]) { 'Binary' } elseif ($value -is [int]) { 'DWord' } else { 'String' }
    $this.SetValue($valueName, $value, [Microsoft.Win32.RegistryValueKind]$kind)
  }
  [void] SetValue([string]$valueName, [object]$value, [Microsoft.Win32.RegistryValueKind]$kind) {
    $store = [TovraMockRegistry]::Store
    $v = [TovraMockRegistryKey]::Values($this.Name)
    if ($null -eq $v) { $v = @{}; $store[$this.Name] = $v }
    foreach ($k in @($v.Keys)) { if ($k -ieq $valueName) { $v.Remove($k) } }
    $data = if ($kind -eq 'Binary') { , [int[]]@([byte[]]$value) } else { $value }
    $v[$valueName] = @{ Kind = [string]$kind; Data = $data }
    [TovraMockRegistry]::Save()
  }
  [void] DeleteValue([string]$valueName) {
    $v = [TovraMockRegistryKey]::Values($this.Name)
    if ($null -ne $v) { foreach ($k in @($v.Keys)) { if ($k -ieq $valueName) { $v.Remove($k) } } }
    [TovraMockRegistry]::Save()
  }
}

class TovraMockRegistry {
  static [hashtable]$Store = @{}
  static [TovraMockRegistryKey]$CurrentUser = [TovraMockRegistryKey]::new('HKCU')
  static [TovraMockRegistryKey]$LocalMachine = [TovraMockRegistryKey]::new('HKLM')
  static [void] Save() {
    if (-not $env:TOVRA_PS_REGISTRY) { return }
    $json = ConvertTo-Json -InputObject ([TovraMockRegistry]::Store) -Depth 6 -Compress
    [System.IO.File]::WriteAllText($env:TOVRA_PS_REGISTRY, $json)
  }
}

# Scripts name the class as the launcher rewrote it; a class of a module is not seen outside it.
[psobject].Assembly.GetType('System.Management.Automation.TypeAccelerators')::Add('TovraMockRegistry', [TovraMockRegistry])

function ConvertTo-RegistryStore($Node) {
  $store = @{}
  foreach ($key in $Node.PSObject.Properties) {
    $values = @{}
    foreach ($value in $key.Value.PSObject.Properties) { $values[$value.Name] = @{ Kind = $value.Value.Kind; Data = $value.Value.Data } }
    $store[$key.Name] = $values
  }
  $store
}
if ($env:TOVRA_PS_REGISTRY -and (Test-Path -LiteralPath $env:TOVRA_PS_REGISTRY)) {
  [TovraMockRegistry]::Store = ConvertTo-RegistryStore (Get-Content -LiteralPath $env:TOVRA_PS_REGISTRY -Raw | ConvertFrom-Json)
} elseif ($script:Fixture.ContainsKey('registry')) {
  [TovraMockRegistry]::Store = $script:Fixture['registry']
}

# Registry paths of the provider ("HKLM:\SOFTWARE\...") as keys of the mock; other paths are left
# to the real commands.
function ConvertTo-MockKeyName([string]$Path) {
  if ($Path -match '^(HKCU|HKLM):\\(.*)$') { return $Matches[1] + '\' + $Matches[2].TrimEnd('\') }
  if ($Path -match '^(HKCU|HKLM):?$') { return $Matches[1] }
  $null
}

function Test-Path {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string]$Path, [string]$LiteralPath, [string]$PathType)
  $key = ConvertTo-MockKeyName ($(if ($LiteralPath) { $LiteralPath } else { $Path }))
  if ($null -ne $key) { return [TovraMockRegistryKey]::Exists($key) }
  Microsoft.PowerShell.Management\Test-Path @PSBoundParameters
}

function Get-Item {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string]$Path, [string]$LiteralPath)
  $key = ConvertTo-MockKeyName ($(if ($LiteralPath) { $LiteralPath } else { $Path }))
  if ($null -ne $key) {
    if ([TovraMockRegistryKey]::Exists($key)) { return [TovraMockRegistryKey]::new($key) }
    Write-Error -Message "Cannot find path '$key' because it does not exist." -Category ObjectNotFound
    return
  }
  Microsoft.PowerShell.Management\Get-Item @PSBoundParameters
}

function Get-ItemProperty {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string]$Path, [string]$LiteralPath, [Parameter(Position = 1)][string[]]$Name)
  $keyName = ConvertTo-MockKeyName ($(if ($LiteralPath) { $LiteralPath } else { $Path }))
  if ($null -eq $keyName) { return Microsoft.PowerShell.Management\Get-ItemProperty @PSBoundParameters }
  if (-not [TovraMockRegistryKey]::Exists($keyName)) {
    Write-Error -Message "Cannot find path '$keyName' because it does not exist." -Category ObjectNotFound
    return
  }
  $key = [TovraMockRegistryKey]::new($keyName)
  $row = [ordered]@{}
  foreach ($n in $key.GetValueNames()) { if (-not $Name -or $Name -contains $n) { $row[$n] = $key.GetValue($n) } }
  [pscustomobject]$row
}

# The ScheduledTasks module of Windows, as a module of its own so that Import-Module finds it.
